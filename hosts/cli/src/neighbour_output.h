// Neighbour lists as the tool writes them: the long form, one line per
// object and rank (object,rank,neighbor,distance with the table's row
// labels, ranks from 1), as CSV or TSV; or a NumPy .npz archive holding
// `index` (int64, n x k, rows of the table from 0) and `distance`
// (float64, n x k), which numpy.load reads.
#pragma once

#include <string>
#include <vector>

#include "output_file.h"

namespace orvandel_cli {

enum class ListEncoding { csv, tsv, npz };

// --format (csv, tsv or npz; "" for none), else by the output file's name
// in any case (.tsv and .tab TSV, .npz npz), else CSV.
ListEncoding list_encoding(const std::string &format, const std::string &path);

// index and distance: labels.size() rows of k entries, rank after rank.
// Text is formatted on `threads` threads, a band of objects each.
void write_neighbour_lists(OutputSink &sink, const std::vector<std::string> &labels,
                           const std::vector<long long> &index,
                           const std::vector<double> &distance, int k, ListEncoding encoding,
                           int threads = 1);

}  // namespace orvandel_cli
