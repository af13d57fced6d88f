mismatch <- function(x, strict = FALSE, na = c("keep", "omit")) {
  call <- match.call()
  check_strict(strict, call)
  na <- na_rule(if (missing(na)) "keep" else na, call)
  table <- library_table(x, "nominal", call)
  if (na == "omit") table <- omit_missing(table)
  n <- table$n
  d <- if (n >= 2L) {
    call_library(C_fng3, table$values, as.integer(n), as.integer(table$m),
                 double(as.double(n) * n))[[4L]]
  } else {
    double(0)
  }
  result <- as_dist(d, n, table$labels, "mismatch", call)
  check_degenerate(result, function() degenerate_causes(table, "nominal", NULL), strict, call)
  with_omitted(result, table)
}
