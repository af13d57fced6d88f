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
  w <- as.double(w)
  result <- distance_cells(if (rounded) "rounded" else "gdm", table, scale_code(scale), w, threads,
                           with_bar(progress, table$n, table$m), dist_attributes(table, scale, call))
  check_degenerate(result, scale, threads, function() degenerate_causes(table, scale, w), strict, call)
  result
}
