mismatch <- function(x, strict = FALSE, na = c("keep", "omit"), threads = 1L,
                     progress = interactive()) {
  call <- match.call()
  check_strict(strict, call)
  threads <- thread_count(threads, call)
  check_progress(progress, call)
  na <- na_rule(if (missing(na)) "keep" else na, call)
  table <- library_table(x, "nominal", call)
  if (na == "omit") table <- omit_missing(table, call)
  result <- distance_cells("mismatch", table, scale_code("nominal"), NULL, threads,
                           with_bar(progress, table$n, table$m), dist_attributes(table, "mismatch", call))
  check_degenerate(result, "nominal", threads, function() degenerate_causes(table, "nominal", NULL), strict, call)
  result
}
