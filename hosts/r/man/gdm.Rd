\name{gdm}
\alias{gdm}
\title{Generalized Distance Measure of the Rows of a Table}
\description{
  The generalized distance measure (GDM) between every two rows (objects) of
  a table whose columns (variables) are all on one scale: metric, ordinal or
  nominal.
}
\usage{
gdm(x, scale = c("metric", "ordinal", "nominal"), weights = NULL,
    strict = FALSE, na = c("keep", "omit"), threads = 1L,
    progress = interactive(), rounded = FALSE)
}
\arguments{
  \item{x}{a numeric matrix or a data frame; rows are objects, columns
    variables. Numeric columns are used as they are; ordered factors by
    their integer codes (\code{"ordinal"} and \code{"nominal"}); factors,
    character and logical columns as categories (\code{"nominal"} only).
    A character or logical matrix is taken as categories too.}
  \item{scale}{\code{"metric"} (values compared by their difference,
    the default), \code{"ordinal"} (by the sign of the difference) or
    \code{"nominal"} (by equality); a unique abbreviation will do.}
  \item{weights}{\code{NULL} (every weight 1), or one finite number per
    column: by position, or a vector named after the columns of \code{x}
    (in any order). Not for \code{"nominal"}, whose distance is unweighted:
    weights there stop with "weights do not apply to the nominal scale". Any
    negative weight gives a warning (class
    \code{"orvandel_negative_weights"}): the distances can then fall outside
    [0, 1], and weights that are all negative give \eqn{1 - d}, which turns
    the nearest rows into the farthest.}
  \item{strict}{\code{FALSE} (the default) warns when distances are
    \code{NaN}, infinite or outside [0, 1]; \code{TRUE} stops with the
    same message instead. Either condition has class
    \code{"orvandel_degenerate"}.}
  \item{na}{\code{"keep"} (the default) computes with the missing values
    as described below; \code{"omit"} first drops every row that holds a
    missing value (as \code{\link[stats]{na.omit}} does). The rows left keep
    their labels (their row numbers when \code{x} has no row names), and
    the result's attribute \code{"na.action"} holds the rows dropped: their
    positions, named by their labels, of class \code{"omit"}.}
  \item{threads}{1 (the default) computes on R's own thread; 0 on one
    thread per core this process may run on, any other count on that many
    threads (at most 4096). The bits are the same either way.}
  \item{progress}{\code{TRUE} (the default in an interactive session)
    shows a text bar on standard error for a long call (about
    \eqn{n^2 m \ge 4 \cdot 10^9}{n^2 m >= 4e9}), on any number of threads,
    with the same bits. Either way an interrupt (Ctrl-C, Esc) stops the
    call within about a tenth of a second, with no result.}
  \item{rounded}{\code{TRUE}: the exact distance of the stored numbers
    rounded once; last bits may differ from the default literal order.
    It takes time of order \eqn{m n^2} for every table instead of
    \eqn{m n^3}; rows equal in every column are at distance exactly 0.}
}
\details{
  With the comparison coefficient \eqn{a(i,l,j)} of \code{\link{coefficient}}
  and weights \eqn{w_j}, the distance of rows \eqn{i < k} is
  \deqn{d_{ik} = \frac12 - \frac{C_{ik}}{2\sqrt{S_i S_k}}}{d_ik = 0.5 - C_ik / (2 sqrt(S_i S_k))}
  with the self-sums \eqn{S_i = \sum_j \sum_l (w_j a(i,l,j)) a(i,l,j)} and
  the cross-sum \eqn{C_{ik}} of the direct part
  \eqn{\sum_j (a(i,k,j) w_j) a(k,i,j)} followed by the indirect part
  \eqn{\sum_j \sum_{l \ne i,k} (a(i,l,j) w_j) a(k,l,j)}, every sum taken in
  exactly that order in IEEE double arithmetic. With weights of 0 or more
  the distances lie in [0, 1].

  For \code{scale = "nominal"} the distance of two rows is the share of the
  columns in which they differ, \eqn{K/m} in one division, as in
  \code{\link{mismatch}}.

  Missing values (\code{NA}, \code{NaN}):
  \describe{
    \item{metric}{a difference with a missing value is missing, so a single
      \code{NA} anywhere (even in a column of weight 0) makes every self-sum,
      and so every distance, \code{NaN}. Remove or impute missing values
      first.}
    \item{ordinal}{a comparison with a missing value counts as \eqn{-1} in
      both directions, so the distances stay finite.}
    \item{nominal}{a missing value differs from everything, another missing
      value included.}
  }
  A distance that cannot be formed (a missing value under
  \code{"metric"}, a negative product of self-sums from negative weights,
  rows that are all alike) is \code{NaN}, which may print as \code{NA};
  \code{is.na()} is \code{TRUE} for both. Every such result warns (or with
  \code{strict = TRUE} stops) with a count of the \code{NaN}, infinite and
  out-of-range distances and the causes that apply to the call; with every
  weight 0 or more, a distance a little outside [0, 1] (about
  \eqn{-10^{-16}}{-1e-16}) comes from the rounding of the literal order of
  operations on rows that are nearly equal.
}
\value{
  A \code{"dist"} object (see \code{\link[stats]{dist}}): the lower triangle
  of the distance matrix by columns, with attributes \code{Size},
  \code{Labels} (the row names of \code{x}, when it has any), \code{Diag =
  FALSE}, \code{Upper = FALSE}, \code{method} (the scale) and \code{call}.
  \code{as.matrix()} gives the full matrix with 0 on the diagonal;
  \code{\link[stats]{hclust}}, \code{\link[stats]{cmdscale}} and
  \code{cluster::pam()} take it directly.
}
\section{Limits}{
  The library forms positions in the table from 32-bit counts: \eqn{n
  \cdot m}{n * m} must not exceed 2,147,483,647. The number of rows is
  bounded by memory alone: the \code{"dist"} holds \eqn{n(n-1)/2}{n(n-1)/2}
  doubles (10 GB at 50,000 rows). One past the memory available (on
  Linux, \code{MemAvailable} and the free swap of \file{/proc/meminfo})
  stops the call before any work (\code{orvandel: the dist of 50000 rows
  needs 9.3 GiB, and this machine has ...}), as does one that R cannot
  allocate (\code{cannot allocate vector of size ...}). Past
  65,536 rows it is a long vector. \code{as.matrix()} and \code{print()}
  of it build the whole \eqn{n \times n}{n x n} matrix (\code{as.matrix}
  holds several such arrays at once, \code{print} formats every cell), and
  \code{\link[stats]{hclust}} takes at most 65,536 objects: for large
  \eqn{n}{n}, see \code{\link{neighbors}}.
}
\seealso{\code{\link{mismatch}}, \code{\link{coefficient}},
  \code{\link[stats]{hclust}}}
\examples{
d <- gdm(scale(USArrests))
hc <- hclust(d, method = "average")
cutree(hc, k = 4)[1:6]

ratings <- data.frame(
  price   = ordered(c("low", "high", "mid", "mid"), c("low", "mid", "high")),
  quality = c(4, 2, 4, 5),
  service = c(2, NA, 3, 3),
  row.names = c("alder", "birch", "cedar", "dogwood"))
gdm(ratings, "ordinal", weights = c(quality = 2, price = 1, service = 1))
gdm(data.frame(colour = c("red", "red", "blue"), size = c("S", "M", "M")),
    "nominal")
d <- gdm(airquality, na = "omit")
attr(d, "na.action")[1:3]
}
\keyword{multivariate}
\keyword{cluster}
