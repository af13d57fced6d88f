# A long call on one thread in bands of rows, with a text bar on standard
# error: R's interrupt (Ctrl-C, Esc) is taken between bands, and the matrix,
# half computed, is dropped with the call. The bands give the bits of one
# call.

# A call is long enough for the bar past about this many coefficient
# products (n * n * m), a few seconds of one core.
long_call <- 4e9

check_progress <- function(progress, call) {
  if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) {
    input_error(call, "progress must be TRUE or FALSE")
  }
}

with_bar <- function(progress, n, m, threads) {
  progress && threads == 1L && n >= 2L && as.double(n) * n * max(m, 1) >= long_call &&
    has_threads()
}

# Row ranges over 1..n-1 (from 0) with about the same number of pairs each.
band_edges <- function(n, count) {
  total <- n * (n - 1) / 2
  targets <- total * seq_len(count - 1L) / count
  edges <- floor(n - 0.5 - sqrt(pmax((n - 0.5)^2 - 2 * targets, 0)))
  unique(c(0, edges[edges > 0 & edges < n], n))
}

# band(begin, end, cells) computes the pairs of rows [begin, end) into cells,
# the n(n-1)/2 pairs of the result: no n x n matrix is held.
banded_cells <- function(n, band) {
  cells <- double(as.double(n) * (n - 1) / 2)
  edges <- band_edges(n, 100L)
  pairs <- function(row) row * n - row * (row + 1) / 2
  bar <- utils::txtProgressBar(min = 0, max = pairs(n), style = 3, file = stderr())
  on.exit(close(bar))
  for (k in seq_len(length(edges) - 1L)) {
    band(as.integer(edges[[k]]), as.integer(edges[[k + 1L]]), cells)
    utils::setTxtProgressBar(bar, pairs(edges[[k + 1L]]))
  }
  cells
}
