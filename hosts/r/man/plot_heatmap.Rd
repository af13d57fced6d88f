\name{plot_heatmap}
\alias{plot_heatmap}
\alias{plot_dendrogram}
\alias{plot_embedding}
\title{Pictures of a Distance Matrix}
\description{
  The matrix in the leaf order of a hierarchical clustering of the
  distances themselves, with its dendrogram and a colour bar; the dendrogram
  alone; and the objects on the first two axes of a classical scaling, with
  their nearest neighbours joined if given. Base graphics on the current
  device.
}
\usage{
plot_heatmap(d, method = "average", labels = NULL, optimal = NULL,
    max_rows = 2000L, main = NULL, colours = viridis(256))
plot_dendrogram(d, method = "average", labels = NULL, optimal = NULL,
    main = NULL)
plot_embedding(d, col = NULL, labels = NULL, neighbors = NULL, main = NULL)
}
\arguments{
  \item{d}{a \code{"dist"} object, as \code{\link{gdm}} and
    \code{\link{mismatch}} return, or a square symmetric numeric matrix with
    a diagonal of 0.}
  \item{method}{the linkage of \code{\link[stats]{hclust}}:
    \code{"average"}, \code{"complete"}, \code{"single"} or
    \code{"mcquitty"}. Ward, centroid and median linkage assume Euclidean
    distances and are refused.}
  \item{labels}{one per object; default the labels of \code{d}, else the
    row numbers. Drawn when they fit.}
  \item{optimal}{\code{TRUE} to flip the tree's merges into the order
    whose neighbouring leaves are nearest in all (optimal leaf ordering),
    \code{FALSE} to keep \code{hclust}'s order; \code{NULL}, the default,
    orders optimally up to 1000 objects.}
  \item{max_rows}{a matrix of more objects is drawn from every k-th object
    of the leaf order, as the title says.}
  \item{main}{a title line above the picture's own.}
  \item{colours}{the colour scale, from the smallest distance to the
    largest.}
  \item{col}{one value per object: categories (a factor, text, or at most
    10 distinct numbers) get colours and a key, other numbers a colour
    scale.}
  \item{neighbors}{the k nearest neighbours of each object, an n x k
    matrix of row numbers counted from 1, or a list holding one as
    \code{$index}; drawn as lines.}
}
\details{
  The order is that of \code{hclust(d, method)} (then optimally flipped),
  never a re-clustering of the matrix's rows as observations, which is what
  \code{heatmap(as.matrix(d))} does. Row 1 of the order is at the top.

  Cells that are not finite (\code{NA}, \code{NaN}, infinities) are drawn
  grey and enter the clustering and the scaling as the largest finite
  distance of \code{d} (1 when none is finite); the title says how many.

  The map is \code{\link[stats]{cmdscale}} of \code{d} in two dimensions,
  the largest coordinate of each axis positive. Each axis is titled with
  its eigenvalue's share of the sum of the absolute values of all
  eigenvalues, as \code{cmdscale}'s measure of fit counts them: a distance
  that is not Euclidean has negative eigenvalues too, so the two shares
  add up to less than for points in a plane.
}
\value{
  \code{plot_heatmap}: invisibly, the rows of \code{d} in leaf order, all
  n of them, with attribute \code{"region"}: where the matrix lies on the
  device, \code{c(x0, x1, y0, y1)} in fractions of its width and height.
  \code{plot_dendrogram}: invisibly, the \code{"hclust"} object, its
  \code{order} and \code{merge} flipped as drawn. \code{plot_embedding}:
  invisibly, the n x 2 matrix of coordinates with attribute
  \code{"shares"}.
}
\seealso{\code{\link[stats]{hclust}}, \code{\link[stats]{cmdscale}}}
\examples{
cars <- mtcars[, c("mpg", "hp", "wt", "qsec")]
d <- gdm(cars, "ordinal")
order <- plot_heatmap(d)
rownames(cars)[order][1:5]
plot_dendrogram(d)
plot_embedding(d, col = factor(mtcars$cyl))
}
\keyword{hplot}
\keyword{cluster}
