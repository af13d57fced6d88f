// The command-line tool's table reader on any text: either a table whose
// shape agrees with itself and with the interface's limit, or an InputError
// of one clear line; anything else (a crash, another exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data_table.h"
#include "input_error.h"
#include "message.h"
#include "separator.h"
#include "size_limits.h"

namespace {

orvandel_cli::Presence presence(unsigned bits) {
  switch (bits % 3) {
    case 0: return orvandel_cli::Presence::detect;
    case 1: return orvandel_cli::Presence::yes;
    default: return orvandel_cli::Presence::no;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  // First byte: header and row-name choices, a .tsv name (tabs) or a .csv
  // one (separator detected) or blanks given, decimal commas, text columns
  // allowed, and a column selection or the rows with missing values left out.
  const unsigned choice = data[0];
  orvandel_cli::TableOptions options;
  options.header = presence(choice);
  options.row_names = presence(choice / 3);
  const std::string source = (choice & 0x80) != 0 ? "input.tsv" : "input.csv";
  if ((choice & 0x40) != 0) options.separator = orvandel_cli::kBlanks;
  options.decimal_comma = (choice & 0x10) != 0;
  options.text_allowed = (choice & 0x20) != 0;
  if ((choice & 0x0C) == 0x0C) options.columns = {"2", "1"};
  options.omit_missing = (choice & 0x0C) == 0x04;
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    const orvandel_cli::DataTable table = orvandel_cli::parse_table(text, source, options);
    const std::int64_t cells = std::int64_t{table.n} * table.m;
    if (table.n < 1 || table.m < 1 || cells > orvandel_cli::kMaxCells ||
        table.values.size() != static_cast<std::size_t>(cells) ||
        table.row_labels.size() != static_cast<std::size_t>(table.n) ||
        table.column_labels.size() != static_cast<std::size_t>(table.m) ||
        table.text_cells.size() != static_cast<std::size_t>(table.m) || table.source != source)
      fuzz_support::fail("parse_table: inconsistent table %d x %d, %zu values", table.n, table.m,
                         table.values.size());
    for (int c = 0; c < table.m; ++c) {
      for (int r = 0; options.omit_missing && r < table.n; ++r)
        if (table.at(r, c) != table.at(r, c))
          fuzz_support::fail("parse_table: a missing value kept under omit_missing");
      if (table.is_text(c) && !options.text_allowed)
        fuzz_support::fail("parse_table: text column %d where numbers are wanted", c + 1);
      // A text column holds category codes 0, 1, ... or NaN, numbered over
      // the rows read, those left out for a missing value included.
      const double rows_read = table.n + static_cast<double>(table.omitted_rows.size());
      for (int r = 0; table.is_text(c) && r < table.n; ++r) {
        const double code = table.at(r, c);
        if (!(code != code) && !(code >= 0 && code < rows_read && code == static_cast<int>(code)))
          fuzz_support::fail("parse_table: code %g in text column %d", code, c + 1);
      }
    }
  } catch (const orvandel_cli::InputError &error) {
    fuzz_support::check_message("parse_table", error.what());
  }
  return 0;
}
