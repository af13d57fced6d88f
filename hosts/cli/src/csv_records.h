// The records of a CSV text as libcsv splits them (RFC 4180 quoting, CR, LF
// or CRLF line ends, surrounding blanks of unquoted cells dropped), each with
// the line of the file it starts on. A UTF-8 byte-order mark is skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvandel_cli {

struct CsvRecord {
  long line = 0;  // counted from 1
  std::vector<std::string> cells;
};

// `delimiter` kBlanks (separator.h): cells separated by runs of blanks.
// Throws InputError naming `source` and the line for malformed quoting.
std::vector<CsvRecord> parse_csv(std::string_view text, char delimiter, const std::string &source);

// The whole file; throws InputError when it cannot be read.
std::string read_file(const std::string &path);

}  // namespace orvandel_cli
