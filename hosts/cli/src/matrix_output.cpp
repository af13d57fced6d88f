/*
 * Writes computed distances to a sink as delimited text or as a npy array. matrix_form first
 * settles the layout and encoding from the flags and the output's name, and write_matrix picks the
 * writer by them. The text writers cut the output into bands, each formatted into a TextBuffer
 * from labels and distances that are only read; the npy writers send a header and then the memory
 * as it lies. The distances must already fit the layout: n*n cells for square and pairs, the
 * n(n-1)/2 pairs for condensed.
 */
#include "matrix_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input_error.h"
#include "npy_header.h"
#include "number_text.h"
#include "text_bands.h"

namespace orvandel_cli {
namespace {

// A number and its separator, as the shortest round-trip digits of a
// distance mostly take (17 digits, "0." and the separator).
constexpr std::size_t kTypicalNumberBytes = 20;

// The square matrix, a band of rows at a time. Row r is read down column
// r: the matrix is symmetric (each pair's two cells hold the same bits),
// and a column lies in one run of memory.
void write_square_text(OutputSink &sink, const std::vector<std::string> &labels,
                       const Distances &d, char separator, int threads) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(labels.size());
  const std::vector<std::string> quoted = quoted_labels(labels, separator);
  std::string header;
  for (const std::string &label : quoted) header += separator + label;
  sink.write(header + '\n');
  // Rows whose estimated text fills a band: 1000 objects make about 20,001 bytes a row. The + 1
  // keeps the divisor above zero when there are no labels, and the max gives a row wider than a
  // band one of its own.
  const std::ptrdiff_t rows = std::max<std::ptrdiff_t>(
      1, static_cast<std::ptrdiff_t>(kBandBytes / (kTypicalNumberBytes * static_cast<std::size_t>(n) + 1)));
  // The band count is rounded up: 10 rows at 4 a band make 3 bands, and the min below ends the
  // last one after row 9.
  write_bands(sink, (n + rows - 1) / rows, threads, [&](std::ptrdiff_t band, TextBuffer &text) {
    const std::ptrdiff_t end = std::min(n, (band + 1) * rows);
    for (std::ptrdiff_t r = band * rows; r < end; ++r) {
      text.append(quoted[static_cast<std::size_t>(r)]);
      // Room for the longest numbers, not the typical ones, since the loop writes through a bare
      // pointer with no check of its own.
      char *at = text.room(static_cast<std::size_t>(n) * (kNumberChars + 1) + 1);
      const double *row = d.data() + r * n;
      for (std::ptrdiff_t c = 0; c < n; ++c) {
        *at++ = separator;
        at = number_chars(row[c], at);
      }
      *at++ = '\n';
      text.commit(at);
    }
  });
}

// The pairs, already in their order: one value a line.
void write_condensed_text(OutputSink &sink, const Distances &pairs, int threads) {
  constexpr std::size_t kValues = kBandBytes / kTypicalNumberBytes;
  const std::size_t size = pairs.size();
  // Rounded up as well, so one value past a full band gets another band, and no pairs at all (n
  // below 2) give zero bands.
  write_bands(sink, static_cast<std::ptrdiff_t>((size + kValues - 1) / kValues), threads,
              [&](std::ptrdiff_t band, TextBuffer &text) {
                const std::size_t begin = static_cast<std::size_t>(band) * kValues;
                const std::size_t end = std::min(size, begin + kValues);
                char *at = text.room((end - begin) * (kNumberChars + 1));
                for (std::size_t k = begin; k < end; ++k) {
                  at = number_chars(pairs[k], at);
                  *at++ = '\n';
                }
                text.commit(at);
              });
}

// One line a pair, bands of rows holding about kBandBytes each.
void write_pairs_text(OutputSink &sink, const std::vector<std::string> &labels,
                      const Distances &d, char separator, int threads) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(labels.size());
  const std::vector<std::string> quoted = quoted_labels(labels, separator);
  sink.write(std::string("row") + separator + "column" + separator + "distance\n");
  std::size_t label_bytes = 0;
  for (const std::string &label : quoted) label_bytes += label.size();
  // Estimated bytes of a line: two labels of average length, a number with its separator, the
  // other separator and the line end. Ten labels of 30 bytes together give 6 + 2 + 20 = 28. The
  // max avoids dividing by zero without labels.
  const std::size_t line_bytes = 2 * label_bytes / std::max<std::size_t>(1, quoted.size()) + 2 +
                                 kTypicalNumberBytes;
  // Band b covers rows starts[b] up to but not including starts[b + 1]. Row i has n - i - 1 pairs,
  // so bands are closed by bytes, not by a fixed row count. Were kBandBytes 100, n = 4 at 28 bytes
  // a line would add 84 and 56, close after row 1, and give starts 0, 2, 4.
  std::vector<std::ptrdiff_t> starts = {0};
  std::size_t bytes = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    bytes += static_cast<std::size_t>(n - i - 1) * line_bytes;
    if (bytes >= kBandBytes || i + 1 == n) {
      starts.push_back(i + 1);
      bytes = 0;
    }
  }
  write_bands(sink, static_cast<std::ptrdiff_t>(starts.size()) - 1, threads,
              [&](std::ptrdiff_t band, TextBuffer &text) {
                for (std::ptrdiff_t i = starts[static_cast<std::size_t>(band)];
                     i < starts[static_cast<std::size_t>(band) + 1]; ++i) {
                  const std::string &row = quoted[static_cast<std::size_t>(i)];
                  const double *column = d.data() + i * n;  // symmetric: row i
                  for (std::ptrdiff_t k = i + 1; k < n; ++k) {
                    const std::string &other = quoted[static_cast<std::size_t>(k)];
                    // Asked for line by line, because label lengths differ; the 3 are two
                    // separators and the line end.
                    char *at = text.room(row.size() + other.size() + kNumberChars + 3);
                    at = std::copy(row.begin(), row.end(), at);
                    *at++ = separator;
                    at = std::copy(other.begin(), other.end(), at);
                    *at++ = separator;
                    at = number_chars(column[k], at);
                    *at++ = '\n';
                    text.commit(at);
                  }
                }
              });
}

// The matrix as it lies in memory, column by column: Fortran order.
void write_square_npy(OutputSink &sink, std::ptrdiff_t n, const Distances &d) {
  sink.write(npy_header({n, n}, true));
  sink.write(bytes_of(d.data(), d.size()));
}

// The pairs as they lie in memory: the 1-D array itself.
void write_condensed_npy(OutputSink &sink, const Distances &pairs) {
  sink.write(npy_header({static_cast<std::int64_t>(pairs.size())}, false));
  sink.write(bytes_of(pairs.data(), pairs.size()));
}

}  // namespace

std::string lower_extension(const std::string &path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "run.d/out" has no extension, while
  // "out.TSV" gives "tsv".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  for (char &c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

MatrixForm matrix_form(const std::string &format, bool condensed, const std::string &path) {
  const std::string extension = lower_extension(path);
  const bool tab_name = extension == "tsv" || extension == "tab";
  MatrixForm form;
  form.layout = condensed ? Layout::condensed : Layout::square;
  // A given format wins over the file's name, and a name that says nothing means csv.
  const std::string chosen = !format.empty() ? format
                             : tab_name      ? "tsv"
                             : extension == "npy" ? "npy"
                                                  : "csv";
  if (chosen == "long") {
    if (condensed)
      throw InputError("--condensed and --format long exclude each other (the long form lists "
                       "each pair i < k once)");
    // "long" names a layout and not an encoding, so the name still chooses between tabs and
    // commas; "out.npy" gets commas here.
    form.layout = Layout::pairs;
    form.encoding = tab_name ? Encoding::tsv : Encoding::csv;
  } else {
    form.encoding = chosen == "tsv" ? Encoding::tsv : chosen == "npy" ? Encoding::npy : Encoding::csv;
  }
  return form;
}

std::string text_cell(const std::string &cell, char separator) {
  // A cell is quoted only where a reader could misread it: it holds the separator, a quote or a
  // line end, is empty, or has a space at either end. The empty test must come before front() and
  // back(), which need a character.
  if (cell.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos &&
      !cell.empty() && cell.front() != ' ' && cell.back() != ' ')
    return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    // A quote inside is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::vector<std::string> quoted_labels(const std::vector<std::string> &labels, char separator) {
  std::vector<std::string> quoted;
  quoted.reserve(labels.size());
  // Quoted once before the bands start, as the pairs layout repeats each label on many lines.
  for (const std::string &label : labels) quoted.push_back(text_cell(label, separator));
  return quoted;
}

void write_matrix(OutputSink &sink, const std::vector<std::string> &labels,
                  const Distances &d, MatrixForm form, int threads) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(labels.size());
  const char separator = form.encoding == Encoding::tsv ? '\t' : ',';
  // Labels have no place in a npy array. The pairs layout does not arrive here from matrix_form,
  // which gives it a text encoding.
  if (form.encoding == Encoding::npy) {
    if (form.layout == Layout::condensed) write_condensed_npy(sink, d);
    else write_square_npy(sink, n, d);
    return;
  }
  switch (form.layout) {
    case Layout::square: write_square_text(sink, labels, d, separator, threads); break;
    case Layout::condensed: write_condensed_text(sink, d, threads); break;
    case Layout::pairs: write_pairs_text(sink, labels, d, separator, threads); break;
  }
}

}  // namespace orvandel_cli
