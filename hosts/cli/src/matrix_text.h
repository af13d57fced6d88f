// A labelled square matrix as CSV or TSV text: a header row of labels with
// an empty corner, then one row per object.
#pragma once

#include <string>
#include <vector>

namespace orvandel_cli {

enum class TextFormat { csv, tsv };

// d holds labels.size() squared doubles, column by column.
std::string matrix_text(const std::vector<std::string> &labels, const std::vector<double> &d,
                        TextFormat format);

// A cell quoted as RFC 4180 asks when it holds the separator, a quote or a
// line end.
std::string text_cell(const std::string &cell, char separator);

}  // namespace orvandel_cli
