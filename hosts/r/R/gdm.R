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
  cells <- distance_cells(if (rounded) "rounded" else "gdm", table, scale_code(scale), w, threads,
                          with_bar(progress, table$n, table$m))
  result <- as_dist(cells, table$n, table$labels, scale, call)
  check_degenerate(result, threads, function() degenerate_causes(table, scale, w), strict, call)
  with_omitted(result, table)
}

# The rows that na = "omit" dropped, as na.omit() records them.
with_omitted <- function(d, table) {
  if (!is.null(table$omitted)) attr(d, "na.action") <- table$omitted
  d
}
