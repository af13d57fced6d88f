mismatch <- function(x, strict = FALSE, na = c("keep", "omit"), threads = 1L,
                     progress = interactive()) {
  call <- match.call()
  check_strict(strict, call)
  threads <- thread_count(threads, call)
  check_progress(progress, call)
  na <- na_rule(if (missing(na)) "keep" else na, call)
  table <- library_table(x, "nominal", call)
  if (na == "omit") table <- omit_missing(table, call)
  n <- table$n
  cells <- if (with_bar(progress, n, table$m, threads)) {
    banded_cells(n, function(begin, end, cells) {
      call_library(C_mismatch_band, table$values, as.integer(n), as.integer(table$m), begin, end,
                   cells)
    })
  } else {
    call_library(C_mismatch_cells, table$values, as.integer(n), as.integer(table$m), threads,
                 lean_cells(n))
  }
  result <- as_dist(cells, n, table$labels, "mismatch", call)
  check_degenerate(result, function() degenerate_causes(table, "nominal", NULL), strict, call)
  with_omitted(result, table)
}
