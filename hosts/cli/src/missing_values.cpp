/*
 * Finds NaN cells in a table, names their place for messages, and removes the rows that hold them.
 * omit_rows_with_missing_values changes the table itself: labels of dropped rows move to
 * omitted_rows, and values, labels and n shrink together. omitted_rows_text reads that result, so
 * it belongs after the removal.
 */
#include "missing_values.h"

#include <cmath>

#include "input_error.h"

namespace orvandel_cli {
namespace {

// Labels listed in the note on rows left out; the rest are counted.
constexpr std::size_t kListedRows = 20;

}  // namespace

// Scans by column yet finds the first cell by row. With NaN at (5,0) and (2,1), column 0 gives row
// 5, then column 1 is searched in rows 0 to 4 and row 2 wins. An equal row in a later column is
// never reached, so the leftmost column stays.
std::optional<CellPlace> first_missing(const DataTable &table) {
  std::optional<CellPlace> first;
  for (std::ptrdiff_t c = 0; c < table.m; ++c) {
    // Rows before the best so far only: a later column wins at an earlier row.
    const std::ptrdiff_t end = first ? first->row : table.n;
    for (std::ptrdiff_t r = 0; r < end; ++r) {
      if (std::isnan(table.at(r, c))) {
        first = CellPlace{r, c};
        break;
      }
    }
  }
  return first;
}

std::string place_text(const DataTable &table, CellPlace place) {
  return "row " + quoted_text(table.row_labels[static_cast<std::size_t>(place.row)]) + ", column " +
         quoted_text(table.column_labels[static_cast<std::size_t>(place.column)]);
}

void omit_rows_with_missing_values(DataTable &table) {
  const std::ptrdiff_t n = table.n, m = table.m;
  std::vector<bool> keep(static_cast<std::size_t>(n), true);
  for (std::ptrdiff_t c = 0; c < m; ++c)
    for (std::ptrdiff_t r = 0; r < n; ++r)
      if (std::isnan(table.at(r, c))) keep[static_cast<std::size_t>(r)] = false;
  std::vector<std::string> labels;
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    // Each label is moved to one of the two lists, in row order. table.row_labels therefore holds
    // nothing usable until the kept labels are moved back below.
    auto &label = table.row_labels[static_cast<std::size_t>(r)];
    (keep[static_cast<std::size_t>(r)] ? labels : table.omitted_rows).push_back(std::move(label));
  }
  const std::ptrdiff_t kept = static_cast<std::ptrdiff_t>(labels.size());
  if (kept == 0)
    throw InputError(table.source + ": --na omit leaves no object: each of the " +
                     std::to_string(n) + " rows has a missing value");
  // Nothing to drop: the values stay as they are, but the labels must still be returned to the
  // table.
  if (kept == n) {
    table.row_labels = std::move(labels);
    return;
  }
  std::vector<double> values(static_cast<std::size_t>(kept * m));
  for (std::ptrdiff_t c = 0; c < m; ++c) {
    // Columns are packed to the new height. With 4 rows and row 1 dropped, kept is 3 and column 1
    // fills positions 3 to 5.
    std::ptrdiff_t out = c * kept;
    for (std::ptrdiff_t r = 0; r < n; ++r)
      if (keep[static_cast<std::size_t>(r)]) values[static_cast<std::size_t>(out++)] = table.at(r, c);
  }
  // Replaced only after the copy, which still reads the old values.
  table.values = std::move(values);
  table.row_labels = std::move(labels);
  table.n = static_cast<int>(kept);
}

std::string omitted_rows_text(const DataTable &table) {
  const std::size_t omitted = table.omitted_rows.size();
  if (omitted == 0) return "";
  // n counts the rows that stayed, so adding the omitted ones restores the original total.
  std::string text = "--na omit left out " + std::to_string(omitted) + " of " +
                     std::to_string(omitted + static_cast<std::size_t>(table.n)) +
                     (omitted + static_cast<std::size_t>(table.n) == 1 ? " object" : " objects") +
                     " for a missing value: ";
  for (std::size_t r = 0; r < omitted && r < kListedRows; ++r)
    text += (r > 0 ? ", " : "") + quoted_text(table.omitted_rows[r]);
  // With 25 rows omitted, 20 labels are listed and the text ends in ", and 5 more".
  if (omitted > kListedRows) text += ", and " + std::to_string(omitted - kListedRows) + " more";
  return text;
}

}  // namespace orvandel_cli
