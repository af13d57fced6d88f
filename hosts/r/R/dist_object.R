# The cells of a "dist" object: the pairs i < k of the distance matrix in
# its lower triangle, column by column, as the library's condensed layout
# writes them (n(n-1)/2 doubles, never the n x n matrix).
as_dist <- function(cells, n, labels, method, call) {
  structure(cells, Size = n, Labels = labels, Diag = FALSE, Upper = FALSE,
            method = method, call = call, class = "dist")
}
