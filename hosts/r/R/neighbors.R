# Each object's k nearest other objects by the generalized distance, without
# the n x n matrix: the library's neighbour lists from a plan of the table,
# made in one native call (src/neighbours.c) on the call's threads.

# The plan's method (ORVANDEL_METHOD_* from 0) by name: all but "rounded"
# give fngdm's bits.
neighbour_methods <- c("literal", "ordinal shortcut", "metric shortcut", "nominal", "rounded")

check_rounded_choice <- function(rounded, call) {
  if (!is.logical(rounded) || length(rounded) != 1L) {
    input_error(call, "rounded must be NA (fngdm's bits where the table allows them fast), TRUE or FALSE")
  }
}

check_neighbour_k <- function(k, call) {
  if (!is.numeric(k) || length(k) != 1L || is.na(k) || k != trunc(k)) {
    input_error(call, "k, the number of neighbours of each object, must be one whole number")
  }
}

check_neighbour_range <- function(k, n, call) {
  count <- function(v) format(v, scientific = FALSE)
  asked <- paste("k =", count(k))
  if (n < 2L) {
    objects <- if (n == 1L) "1 object" else paste(count(n), "objects")
    input_error(call, message_text("neighbors_few", asked = asked, objects = objects))
  }
  if (k < 1 || k > n - 1L) {
    input_error(call, message_text("neighbors_k", asked = asked, n = count(n), others = count(n - 1L)))
  }
}

# The listed distances (each pair as often as it is listed) that are NaN,
# infinite or outside [0, 1], told as gdm() tells them of its pairs.
check_neighbour_distances <- function(distance, scale, causes, strict, call) {
  if (scale == "nominal") return(invisible(NULL))
  counts <- c(nan = sum(is.nan(distance)), infinite = sum(is.infinite(distance)),
              outside = sum(is.finite(distance) & (distance < 0 | distance > 1)))
  signal_degenerate(counts, length(distance), causes, strict, call)
}

neighbors <- function(x, scale = c("metric", "ordinal", "nominal"), k, weights = NULL,
                      rounded = NA, threads = 0L, strict = FALSE, na = c("keep", "omit"),
                      progress = interactive()) {
  call <- match.call()
  check_rounded_choice(rounded, call)
  scale <- scale_name(if (missing(scale)) "metric" else scale, call)
  if (missing(k)) input_error(call, "k, the number of neighbours of each object, is missing")
  check_neighbour_k(k, call)
  check_strict(strict, call)
  threads <- thread_count(threads, call)
  check_progress(progress, call)
  na <- na_rule(if (missing(na)) "keep" else na, call)
  table <- library_table(x, scale, call)
  w <- library_weights(weights, table$names, table$m, scale, call)
  if (na == "omit") table <- omit_missing(table, call)
  check_neighbour_range(k, table$n, call)
  w <- as.double(w)
  choice <- if (is.na(rounded)) "auto" else if (rounded) "rounded" else "gdm"
  lists <- watched_call(with_bar(progress, table$n, table$m), function(draw) {
    call_library(C_neighbour_lists, choice, table$values, as.integer(table$n),
                 as.integer(table$m), as.integer(scale_code(scale)), w, as.integer(k),
                 threads, draw)
  })
  index <- lists[[1L]]
  distance <- lists[[2L]]
  if (!is.null(table$labels)) {
    rownames(index) <- table$labels
    rownames(distance) <- table$labels
  }
  check_neighbour_distances(distance, scale, function() degenerate_causes(table, scale, w),
                            strict, call)
  result <- list(index = index, distance = distance, method = neighbour_methods[[lists[[3L]] + 1L]])
  if (!is.null(table$omitted)) attr(result, "na.action") <- table$omitted
  result
}
