\name{dominance}
\alias{dominance}
\title{Dominance Coefficient of Two Samples}
\description{
  How far the values of \code{y} tend to lie above those of \code{x}: a
  number from -1 to +1, positive when \code{y} tends to be the greater.
}
\usage{
dominance(x, y, na.rm = FALSE)
}
\arguments{
  \item{x, y}{numeric vectors, the two samples (logical ones count FALSE as 0 and TRUE as 1),
    or two ordered factors of the same levels in the same order, compared by
    the order of their levels; an ordered factor against numbers or other
    levels is refused.}
  \item{na.rm}{\code{FALSE} (the default) passes missing values on to the
    library, as described below; \code{TRUE} drops them from both samples
    first.}
}
\details{
  Every value of \code{x} is paired with every value of \code{y}. With
  \eqn{N} pairs in all, \eqn{G} pairs in which the \code{y} value is the
  greater and \eqn{T} tied pairs, the coefficient is
  \eqn{2G/(N - T) - 1}, formed as the quotient first and then the
  subtraction of 1; without missing values it equals \eqn{(G - L)/(G + L)}
  with \eqn{L} the pairs in which the \code{x} value is the greater. It is 0
  when no pair is untied (an empty sample included).

  A pair holding a missing value is neither greater nor tied: it stays in
  the denominator and counts against \code{y}, whichever sample holds the
  missing value. So \code{dominance(NA, 5)} and \code{dominance(5, NA)} are
  both -1; use \code{na.rm = TRUE} to leave missing values out.

  The pairs are counted in 64 bits, so \code{length(x) * length(y)} may pass
  2,147,483,647; each sample's own length may not.
}
\value{One number.}
\examples{
dominance(c(1, 2, 3, 4), c(2, 3, 5))     # 14/10 - 1
dominance(c(1, 2), c(2, 3))              # the tied pair leaves the denominator: 1
with(mtcars, dominance(mpg[am == 0], mpg[am == 1]))
dominance(c(1, NA, 3), c(2, 4), na.rm = TRUE)
}
\keyword{nonparametric}
