# The attributes of a "dist" object: the pairs i < k of the distance matrix
# in its lower triangle, column by column, as the library's condensed
# layout writes them (n(n-1)/2 doubles, never the n x n matrix), and with
# na = "omit" the rows dropped, as na.omit() records them. The native entry
# sets them on the cells it has just made: set in R on a vector that is
# also bound elsewhere, they would cost a copy of every pair.
dist_attributes <- function(table, method, call) {
  c(list(Size = table$n), if (!is.null(table$labels)) list(Labels = table$labels),
    list(Diag = FALSE, Upper = FALSE, method = method, call = call, class = "dist"),
    if (!is.null(table$omitted)) list(na.action = table$omitted))
}
