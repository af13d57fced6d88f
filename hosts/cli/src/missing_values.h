// Missing values (NaN cells) of a table: where the first one stands, for
// messages, and the table without the rows that hold one (--na omit).
#pragma once

#include <optional>
#include <string>

#include "data_table.h"

namespace orvandel_cli {

struct CellPlace {
  std::ptrdiff_t row = 0;
  std::ptrdiff_t column = 0;
};

// The first missing value in the order of the file: the first row holding
// one, and the first such column in it.
std::optional<CellPlace> first_missing(const DataTable &table);

// 'row "r3", column "b"'
std::string place_text(const DataTable &table, CellPlace place);

// Leaves out every row with a missing value, keeping the labels of the rows
// that stay, and lists those left out in table.omitted_rows. Throws
// InputError when no row is left.
void omit_rows_with_missing_values(DataTable &table);

// "--na omit left out K of N objects for a missing value: "a", "b", ..."; ""
// when none was.
std::string omitted_rows_text(const DataTable &table);

}  // namespace orvandel_cli
