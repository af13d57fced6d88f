# With the threaded library compiled in, the cells come from its condensed
# entries, which hold n(n-1)/2 doubles instead of the n x n matrix, with the
# same bits and speed (from this many bytes of matrix on: every size).
condensed_from <- 0

lean_cells <- function(n) as.double(n) * n * 8 >= condensed_from && has_threads()

# The cells of a "dist" object: the lower triangle of the distance matrix,
# column by column, as the native entries give them.
as_dist <- function(cells, n, labels, method, call) {
  structure(cells, Size = n, Labels = labels, Diag = FALSE, Upper = FALSE,
            method = method, call = call, class = "dist")
}
