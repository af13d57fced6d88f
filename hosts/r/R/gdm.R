gdm <- function(x, scale = c("metric", "ordinal", "nominal"), weights = NULL, strict = FALSE,
                na = c("keep", "omit"), threads = 1L, progress = interactive(), rounded = FALSE) {
  call <- match.call()
  if (!is.logical(rounded) || length(rounded) != 1L || is.na(rounded)) {
    input_error(call, "rounded must be TRUE or FALSE")
  }
  scale <- scale_name(if (missing(scale)) "metric" else scale, call)
  check_strict(strict, call)
  threads <- thread_count(threads, call)
  check_progress(progress, call)
  na <- na_rule(if (missing(na)) "keep" else na, call)
  table <- library_table(x, scale, call)
  w <- library_weights(weights, table$names, table$m, scale, call)
  if (na == "omit") table <- omit_missing(table, call)
  n <- table$n
  code <- as.integer(scale_code(scale))
  w <- as.double(w)
  # The rounded mode is one O(m n^2) call, without a bar.
  cells <- if (rounded) {
    call_library(C_gdm_rounded_cells, table$values, as.integer(n), as.integer(table$m), code, w,
                 threads)
  } else if (with_bar(progress, n, table$m, threads)) {
    plan <- call_library(C_gdm_plan, table$values, as.integer(n), as.integer(table$m), code, w)
    banded_cells(n, function(begin, end, cells) {
      call_library(C_gdm_band, plan, begin, end, cells)
    })
  } else {
    call_library(C_gdm_cells, table$values, as.integer(n), as.integer(table$m), code, w, threads,
                 lean_cells(n))
  }
  result <- as_dist(cells, n, table$labels, scale, call)
  check_degenerate(result, function() degenerate_causes(table, scale, w), strict, call)
  with_omitted(result, table)
}

# The rows that na = "omit" dropped, as na.omit() records them.
with_omitted <- function(d, table) {
  if (!is.null(table$omitted)) attr(d, "na.action") <- table$omitted
  d
}
