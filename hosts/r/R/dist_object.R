# From 1 GiB of n x n matrix on (11,586 rows and more), the cells come from
# the threaded library's condensed entries, which hold n(n-1)/2 doubles
# instead of the matrix, though by the blocks' path, which has no
# whole-table shortcut.
condensed_from <- 2^30

lean_cells <- function(n) as.double(n) * n * 8 >= condensed_from && has_threads()

# The cells of a "dist" object: the lower triangle of the distance matrix,
# column by column, as the native entries give them.
as_dist <- function(cells, n, labels, method, call) {
  structure(cells, Size = n, Labels = labels, Diag = FALSE, Upper = FALSE,
            method = method, call = call, class = "dist")
}
