\name{neighbors}
\alias{neighbors}
\title{Nearest Neighbours of Every Row by the Generalized Distance}
\description{
  For each row (object) of a table, the \code{k} other rows nearest to it by
  the generalized distance measure of \code{\link{gdm}}, without the
  \eqn{n \times n}{n x n} matrix: memory of order \eqn{n k}, so tables of a
  million rows fit where their matrix never would.
}
\usage{
neighbors(x, scale = c("metric", "ordinal", "nominal"), k, weights = NULL,
          rounded = NA, threads = 0L, strict = FALSE, na = c("keep", "omit"),
          progress = interactive())
}
\arguments{
  \item{x, scale, weights, strict, na}{as for \code{\link{gdm}}: the same
    columns, scales, weights, warnings and errors (the count of degenerate
    distances is taken over the \eqn{n k} listed).}
  \item{k}{the number of neighbours of each row, a whole number from 1 to
    \eqn{n - 1}: a row is never its own neighbour.}
  \item{rounded}{\code{NA} (the default): the bits of \code{gdm(x)}
    where the table takes a method of order \eqn{m n^2} (\code{"ordinal"}
    with whole or binary-fraction weights such as the default,
    \code{"metric"} tables of whole numbers or binary fractions of modest
    range, and \code{"nominal"}), and the correctly rounded distance of
    \code{gdm(x, rounded = TRUE)} otherwise, where the literal order would
    take \eqn{m n^3}. \code{TRUE}: the rounded
    distance always. \code{FALSE}: the bits of \code{gdm(x)} always, in the
    literal order where the table needs it (of order \eqn{m n^3}: hours at
    \eqn{n = 10^4}{n = 1e4}).}
  \item{threads}{0 (the default) runs on one thread per core this process
    may run on; a count on that many threads (1: R's own thread). The lists
    are the same either way.}
  \item{progress}{as for \code{\link{gdm}}: a text bar on standard error
    for a long call; an interrupt (Ctrl-C, Esc) stops the call within about
    a tenth of a second, with no result.}
}
\details{
  Row \eqn{i} of the result lists the \code{k} rows \eqn{l \ne i}{l != i}
  with the smallest distances \eqn{d_{il}}, nearest first: exactly the first
  \code{k} of \code{order(d[i, -i], method = "radix")} on the full matrix
  \code{d <- as.matrix(gdm(x, ...))} of the same bits. Rows at equal
  distances come in the order of their row numbers, \code{NaN} after
  \code{Inf}, and a row equal to row \eqn{i} is listed at distance 0.
}
\value{
  A list of
  \item{index}{an \eqn{n \times k}{n x k} integer matrix: row \eqn{i} holds
    the row numbers (from 1) of row \eqn{i}'s neighbours, nearest first;
    its row names are those of \code{x}, when it has any.}
  \item{distance}{the \eqn{n \times k}{n x k} matrix of their distances,
    bit for bit the cells of the matrix.}
  \item{method}{which bits: \code{"rounded"} for the correctly rounded
    distance, otherwise those of \code{gdm(x)} by the method the table
    takes: \code{"ordinal shortcut"}, \code{"metric shortcut"},
    \code{"nominal"} or \code{"literal"}.}
  With \code{na = "omit"} the row numbers count the rows kept, the row
  names are theirs, and the list's attribute \code{"na.action"} holds the
  rows dropped, as for \code{\link{gdm}}.
}
\section{Limits}{
  \eqn{n \cdot m}{n * m} must not exceed 2,147,483,647; there is no limit
  on \eqn{n^2}{n^2}.
}
\seealso{\code{\link{gdm}}, \code{\link{plot_embedding}} (its
  \code{neighbors} argument takes the result); \code{dbscan::dbscan} on a
  fixed-radius object made from the lists.}
\examples{
x <- scale(USArrests)
nn <- neighbors(x, k = 3)
nn$method
nn$index[1:3, ]
# Each row's list is the start of its row of the full matrix, sorted.
d <- as.matrix(gdm(x, rounded = TRUE))
identical(unname(nn$distance[1, ]), unname(sort(d[1, -1])[1:3]))

# A vote of the neighbours' labels: a k-nearest-neighbour classifier.
species <- iris$Species
nn <- neighbors(iris[, 1:4], k = 7)
votes <- apply(nn$index, 1, function(rows) names(which.max(table(species[rows]))))
table(predicted = votes, species)
}
\keyword{multivariate}
\keyword{cluster}
