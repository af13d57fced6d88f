# The cells of a "dist" object: the lower triangle of the distance matrix,
# column by column, as the native entries give them.
as_dist <- function(cells, n, labels, method, call) {
  structure(cells, Size = n, Labels = labels, Diag = FALSE, Upper = FALSE,
            method = method, call = call, class = "dist")
}
