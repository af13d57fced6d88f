\name{orvandel-package}
\alias{orvandel-package}
\alias{orvandel}
\docType{package}
\title{Exact Generalized Distances of Data Tables}
\description{
  Distance matrices for cluster analysis of metric, ordinal and nominal
  tables, computed by the \code{orvandel} library compiled into this
  package: \code{\link{gdm}} (the generalized distance measure),
  \code{\link{mismatch}} (the nominal mismatch proportion),
  \code{\link{dominance}} (the dominance coefficient of two samples) and
  \code{\link{coefficient}} (the comparison coefficient the distance rests
  on).

  Every result is pure IEEE double arithmetic in one fixed order of
  operations, so it has one correct bit pattern, which the library gives on
  every processor and with every one of its kernels (scalar, SSE2, AVX2,
  AVX-512; \code{\link{orvandel_info}} tells which one runs).
  Every argument is checked in R before the library is called; a bad one
  stops with a message that names it.
}
\seealso{\code{\link[stats]{hclust}}, \code{\link[stats]{cmdscale}},
  \code{\link[stats]{dist}}}
\keyword{package}
