gdm <- function(x, scale = c("metric", "ordinal", "nominal"), weights = NULL,
                rounded = FALSE) {
  call <- match.call()
  if (!is.logical(rounded) || length(rounded) != 1L || is.na(rounded)) {
    input_error(call, "rounded must be TRUE or FALSE")
  }
  scale <- scale_name(if (missing(scale)) "metric" else scale, call)
  table <- library_table(x, scale, call)
  w <- library_weights(weights, table$names, table$m, scale, call)
  n <- table$n
  d <- if (n >= 2L && rounded) {
    result <- call_library(C_gdm_rounded, table$values, as.integer(n), as.integer(table$m),
                           as.integer(scale_code(scale)), w, double(as.double(n) * n), 0L)
    if (result[[7L]] != 0L) stop("orvandel: out of memory")
    result[[6L]]
  } else if (n >= 2L) {
    call_library(C_fngdm, table$values, as.integer(n), as.integer(table$m),
                 as.integer(scale_code(scale)), w, double(as.double(n) * n))[[6L]]
  } else {
    double(0)
  }
  as_dist(d, n, table$labels, scale, call)
}
