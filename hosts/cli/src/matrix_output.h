// A distance matrix as the tool writes it: the labelled square matrix, its
// upper triangle in the order of scipy's pdist (condensed), or the long form
// of one line per pair; as CSV, TSV or a NumPy .npy file.
#pragma once

#include <string>
#include <vector>

#include "distances.h"
#include "output_file.h"

namespace orvandel_cli {

enum class Layout { square, condensed, pairs };
enum class Encoding { csv, tsv, npy };

struct MatrixForm {
  Layout layout = Layout::square;
  Encoding encoding = Encoding::csv;
};

// --format (csv, tsv, npy or long; "" for none) and --condensed, with the
// output file's name: the format is --format's, else the name's extension
// in any case (.tsv and .tab TSV, .npy npy), else CSV. The long form is TSV
// for a .tsv or .tab name, else CSV. Throws InputError for --condensed with
// the long form.
MatrixForm matrix_form(const std::string &format, bool condensed, const std::string &path);

// d holds labels.size() squared doubles, column by column, or for the
// condensed layout the n(n-1)/2 pairs i < k alone, row by row (as scipy's
// pdist orders them). Square text: a
// header row of labels with an empty corner, then one row per object.
// Condensed text: one value a line, no labels. Long form: a header
// "row,column,distance", then one line per pair i < k in pdist order. npy:
// float64, the square matrix (n, n) in Fortran order, condensed a 1-D array.
// Text is formatted on `threads` threads, a band of lines each, and written
// in order.
void write_matrix(OutputSink &sink, const std::vector<std::string> &labels,
                  const Distances &d, MatrixForm form, int threads = 1);

// A cell quoted as RFC 4180 asks when it holds the separator, a quote or a
// line end, or starts or ends with a blank.
std::string text_cell(const std::string &cell, char separator);

// The labels as text cells (text_cell) for this separator.
std::vector<std::string> quoted_labels(const std::vector<std::string> &labels, char separator);

// The extension of a file name, lower-cased ("" for none).
std::string lower_extension(const std::string &path);

}  // namespace orvandel_cli
