\name{orvandel_info}
\alias{orvandel_info}
\title{What This Build of the Package Runs}
\description{
  The package's version, the instruction set whose kernels the library
  compiled into it chose for this process, and the threads that
  \code{threads = 0} runs on.
}
\usage{
orvandel_info()
}
\value{
  A list:
  \item{version}{the package's version, that of the library compiled into
    it, as a string.}
  \item{kernels}{the instruction set of the kernels that \code{\link{gdm}}
    and \code{\link{mismatch}} run: \code{"scalar"}, \code{"sse2"},
    \code{"avx2"}, \code{"fma"} or \code{"avx512"}, the widest of those the
    package was built with that the processor and operating system run.
    Every set gives the same bits; a wider one is faster.}
  \item{threads}{the threads of a call with \code{threads = 0}: the cores
    this process may run on (its processor affinity), as the library counts
    them.}
}
\seealso{\code{\link{gdm}}}
\examples{
orvandel_info()
}
\keyword{utilities}
