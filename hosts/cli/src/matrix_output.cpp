/*
 * Turns the output options into a layout and an encoding, then streams a distance matrix to an
 * OutputSink in that form. matrix_form makes the choice before anything is written, and
 * write_matrix picks one writer from it. The text writers send labels through text_cell and values
 * through write_number, while the npy writers send a header and then the doubles' own bytes. No
 * writer looks for a failed write: the sink remembers the error and its flush reports it.
 */
#include "matrix_output.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input_error.h"
#include "npy_header.h"
#include "number_text.h"

namespace orvandel_cli {
namespace {

// Formats into a stack buffer, so a value costs no string of its own. number_chars adds no
// terminating null, hence the length comes from the end pointer it returns.
void write_number(OutputSink &sink, double value) {
  char buffer[kNumberChars];
  sink.write(std::string_view(buffer, static_cast<std::size_t>(number_chars(value, buffer) - buffer)));
}

void write_square_text(OutputSink &sink, const std::vector<std::string> &labels,
                       const Distances &d, char separator) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(labels.size());
  for (std::ptrdiff_t c = 0; c < n; ++c) {
    sink.write(separator);
    sink.write(text_cell(labels[c], separator));
  }
  sink.write('\n');
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    sink.write(text_cell(labels[r], separator));
    for (std::ptrdiff_t c = 0; c < n; ++c) {
      sink.write(separator);
      // Text goes row by row but d lies column by column, so the column is the factor of n: with n
      // = 3, row 1 and column 2 are d[7].
      write_number(sink, d[c * n + r]);
    }
    sink.write('\n');
  }
}

// The pairs, already in their order: one value a line.
void write_condensed_text(OutputSink &sink, const Distances &pairs) {
  for (const double value : pairs) {
    write_number(sink, value);
    sink.write('\n');
  }
}

void write_pairs_text(OutputSink &sink, const std::vector<std::string> &labels,
                      const Distances &d, char separator) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(labels.size());
  sink.write(std::string("row") + separator + "column" + separator + "distance\n");
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    // The row's label is quoted once here, not again for each of its pairs.
    const std::string row = text_cell(labels[i], separator) + separator;
    // Starting at i + 1 skips the diagonal and the mirrored half: n = 3 gives (0,1), (0,2), (1,2).
    // Fewer than two labels leave just the header line.
    for (std::ptrdiff_t k = i + 1; k < n; ++k) {
      sink.write(row);
      sink.write(text_cell(labels[k], separator));
      sink.write(separator);
      write_number(sink, d[k * n + i]);
      sink.write('\n');
    }
  }
}

std::string_view bytes_of(const double *values, std::size_t count) {
  return std::string_view(reinterpret_cast<const char *>(values), count * sizeof(double));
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
  // A dot before the last slash belongs to a directory: "out.d/result" has no extension, while
  // "out.d/result.TSV" gives "tsv".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  // Changes ASCII letters only, so the result does not depend on the locale.
  for (char &c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

MatrixForm matrix_form(const std::string &format, bool condensed, const std::string &path) {
  const std::string extension = lower_extension(path);
  const bool tab_name = extension == "tsv" || extension == "tab";
  MatrixForm form;
  form.layout = condensed ? Layout::condensed : Layout::square;
  // A format given outright wins over the file name, so "csv" with a .npy name still writes CSV.
  const std::string chosen = !format.empty() ? format
                             : tab_name      ? "tsv"
                             : extension == "npy" ? "npy"
                                                  : "csv";
  if (chosen == "long") {
    if (condensed)
      throw InputError("--condensed and --format long exclude each other (the long form lists "
                       "each pair i < k once)");
    form.layout = Layout::pairs;
    form.encoding = tab_name ? Encoding::tsv : Encoding::csv;
  } else {
    // A name other than "tsv" or "npy" ends as CSV here, without an error.
    form.encoding = chosen == "tsv" ? Encoding::tsv : chosen == "npy" ? Encoding::npy : Encoding::csv;
  }
  return form;
}

std::string text_cell(const std::string &cell, char separator) {
  // An empty cell is quoted too, and so comes out as two quotes. A cell a"b becomes "a""b", each
  // inner quote doubled.
  if (cell.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos &&
      !cell.empty() && cell.front() != ' ' && cell.back() != ' ')
    return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void write_matrix(OutputSink &sink, const std::vector<std::string> &labels,
                  const Distances &d, MatrixForm form) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(labels.size());
  const char separator = form.encoding == Encoding::tsv ? '\t' : ',';
  // npy is settled before the layouts because it needs neither labels nor separator. matrix_form
  // never joins it with Layout::pairs, so what is not condensed is square.
  if (form.encoding == Encoding::npy) {
    if (form.layout == Layout::condensed) write_condensed_npy(sink, d);
    else write_square_npy(sink, n, d);
    return;
  }
  switch (form.layout) {
    case Layout::square: write_square_text(sink, labels, d, separator); break;
    case Layout::condensed: write_condensed_text(sink, d); break;
    case Layout::pairs: write_pairs_text(sink, labels, d, separator); break;
  }
}

}  // namespace orvandel_cli
