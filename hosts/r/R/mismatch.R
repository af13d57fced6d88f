mismatch <- function(x) {
  call <- match.call()
  table <- library_table(x, "nominal", call)
  n <- table$n
  d <- if (n >= 2L) {
    call_library(C_fng3, table$values, as.integer(n), as.integer(table$m),
                 double(as.double(n) * n))[[4L]]
  } else {
    double(0)
  }
  as_dist(d, n, table$labels, "mismatch", call)
}
