\name{mismatch}
\alias{mismatch}
\title{Mismatch Proportion of the Rows of a Table}
\description{
  The share of the columns in which two rows differ, for every two rows of a
  table of categories.
}
\usage{
mismatch(x, strict = FALSE, na = c("keep", "omit"), threads = 1L,
    progress = interactive())
}
\arguments{
  \item{x}{a matrix or a data frame, rows objects, columns variables. Every
    column is taken as categories: numbers by their values, factors by
    their levels, character and logical columns by their values. At least
    one column.}
  \item{strict, na, threads, progress}{as for \code{\link{gdm}}.}
}
\details{
  Two values match when they are equal; a missing value (\code{NA},
  \code{NaN}) matches nothing, another missing value included. With
  \eqn{K} of the \eqn{m} columns differing the distance is
  \eqn{(m - (m - K)) / m}, the double nearest \eqn{K/m}: 3 of 10 gives the
  double nearest 0.3.

  On a data frame of unordered factors without missing values this is the Gower
  coefficient of \code{cluster::daisy(x, metric = "gower")}, bit for bit.
  With missing values the two differ: \code{daisy} leaves a column with a
  missing value out of that pair's denominator, \code{mismatch} counts it as
  a difference out of all \eqn{m} columns. On ordered factors they differ
  too: \code{daisy} ranks ordered factors (on \code{esoph} the difference
  reaches 0.71), \code{mismatch} compares their levels for equality only.
}
\value{
  A \code{"dist"} object as described for \code{\link{gdm}}, with
  \code{method = "mismatch"}.
}
\section{Limits}{
  \eqn{n \cdot m}{n * m} must not exceed 2,147,483,647; the number of rows
  is bounded by memory alone, as for \code{\link{gdm}}.
}
\seealso{\code{\link{gdm}} with \code{scale = "nominal"}, which gives the
  same distances}
\examples{
survey <- data.frame(
  smoker = c("no", "yes", "no", NA),
  region = factor(c("north", "south", "south", "north")),
  member = c(TRUE, TRUE, FALSE, TRUE))
mismatch(survey)
hclust(mismatch(survey), method = "average")$merge
}
\keyword{multivariate}
\keyword{cluster}
