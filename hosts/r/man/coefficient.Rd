\name{coefficient}
\alias{coefficient}
\title{Comparison Coefficient of Two Rows in One Column}
\description{
  How the value of row \code{i} stands against that of row \code{l} in
  column \code{j}, by the rule of the scale: the coefficient that
  \code{\link{gdm}} weights and sums.
}
\usage{
coefficient(x, i, l, j, scale)
}
\arguments{
  \item{x}{a matrix or a data frame, as for \code{\link{gdm}}.}
  \item{i, l}{rows of \code{x}, counted from 1.}
  \item{j}{a column of \code{x}, counted from 1, or its name.}
  \item{scale}{\code{"metric"}, \code{"ordinal"} or \code{"nominal"}.}
}
\details{
  With \eqn{A} = \code{x[i, j]} and \eqn{B} = \code{x[l, j]}:
  \describe{
    \item{metric}{\eqn{A - B} (missing when either is).}
    \item{ordinal}{+1 when \eqn{A > B}, 0 when they are equal, -1 when
      \eqn{A < B} and also when either is missing.}
    \item{nominal}{+1 for equal values, -1 otherwise (a missing value
      equals nothing).}
  }
  The column is converted as \code{\link{gdm}} converts it for the scale.
}
\value{One number.}
\examples{
x <- data.frame(price = c(3, 1, 4), grade = ordered(c("b", "a", "b")))
coefficient(x, 1, 3, "price", "metric")    # 3 - 4
coefficient(x, 1, 2, "grade", "ordinal")   # b > a
coefficient(x, 1, 3, 2, "nominal")         # b == b
}
\keyword{multivariate}
