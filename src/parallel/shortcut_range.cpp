#include "parallel/shortcut_range.h"

#include <algorithm>

#include "engine/gdm_rows_shortcut.h"
#include "parallel/row_scheduler.h"

namespace orvandel {
namespace {

// Rows a thread takes at a time: each chunk fills the column tiles once for
// all of its rows.
inline constexpr std::ptrdiff_t kShortcutChunk = 64;
// Cells of the range per thread at least: starting a thread costs about as
// much as the shortcut spends on half a million cells.
inline constexpr std::ptrdiff_t kCellsPerThread = std::ptrdiff_t{1} << 20;

}  // namespace

GdmPath gdm_shortcut_range(Isa isa, const GdmInput &in, double *self, std::ptrdiff_t row_begin,
                           std::ptrdiff_t row_end, int team, double *d, bool &domain_error) {
  const std::ptrdiff_t cells = 2 * (row_end - row_begin) * in.n;
  team = static_cast<int>(std::max<std::ptrdiff_t>(
      1, std::min<std::ptrdiff_t>(team, cells / kCellsPerThread)));
  const auto over_team = [team](std::ptrdiff_t begin, std::ptrdiff_t end, const RowWork &work) {
    return run_row_chunks(team, begin, end, kShortcutChunk, work);
  };
  return gdm_shortcut_rows(isa, in, self, row_begin, row_end, RowRunner(over_team), d,
                           domain_error);
}

}  // namespace orvandel
