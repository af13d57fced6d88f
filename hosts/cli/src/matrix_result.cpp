#include "matrix_result.h"

#include <cstdio>

#include "input_error.h"
#include "matrix_output.h"
#include "output_file.h"

namespace orvandel_cli {

void deliver_matrix(const DataTable &table, const Distances &d,
                    const OutputOptions &options, const DegenerateCauses &causes,
                    const std::vector<std::string> &remarks, int threads) {
  const MatrixForm form = matrix_form(options.format, options.condensed, options.path);
  const bool condensed = form.layout == Layout::condensed;
  const std::string degenerate =
      degenerate_text(classify_distances(d, table.n, condensed, threads), causes);
  if (!degenerate.empty() && options.strict) throw InputError(degenerate + " (--strict)");
  // Some tens of megabytes of doubles make a result worth streaming past
  // the page cache (a file) or through a wider pipe.
  constexpr std::size_t kBulkDoubles = std::size_t{8} << 20;
  write_output(options.path,
               [&](OutputSink &sink) { write_matrix(sink, table.row_labels, d, form, threads); },
               d.size() >= kBulkDoubles);
  for (const std::string &remark : remarks) std::fprintf(stderr, "orvandel: %s\n", remark.c_str());
  if (!degenerate.empty()) std::fprintf(stderr, "orvandel: warning: %s\n", degenerate.c_str());
}

}  // namespace orvandel_cli
