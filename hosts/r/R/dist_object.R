# The lower triangle of the library's n x n matrix (stored column by column)
# as a "dist" object, which stores it column by column too.
as_dist <- function(d, n, labels, method, call) {
  cells <- if (n >= 2L) {
    columns <- seq_len(n - 1L)
    d[sequence(n - columns, from = (columns - 1L) * (n + 1L) + 2L)]
  } else {
    double(0)
  }
  structure(cells, Size = n, Labels = labels, Diag = FALSE, Upper = FALSE,
            method = method, call = call, class = "dist")
}
