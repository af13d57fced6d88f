# Distances that are no proper distance in [0, 1]: NaN, infinite, or finite
# but outside [0, 1], told in one sentence with the causes that can apply to
# the call at hand. The numbers are never changed: a warning, or with strict
# = TRUE an error, on the user's call.

# What the table and weights hold that can make a distance degenerate under
# the scale: the first missing value under "metric" in reading order (its
# row the first that holds one, its column the leftmost there), infinite
# values under "metric", negative weights, no variation at all (every
# column of nonzero weight holds one value throughout; NA varies), and
# values or weights so small or large that products may overflow.
degenerate_causes <- function(table, scale, w) {
  causes <- list(first_missing = NULL, infinite_value = FALSE, negative_weights = FALSE,
                 no_variation = FALSE, extreme_values = FALSE)
  if (scale == "nominal" || table$n == 0L) return(causes)
  metric <- scale == "metric"
  values <- table$values
  if (metric) {
    absent <- is.na(values)
    holding <- which(rowSums(absent) > 0)
    if (length(holding) > 0L) {
      i <- holding[[1L]]
      j <- which(absent[i, ])[[1L]]
      causes$first_missing <- list(row = label_text(table$labels, i), column = label_text(table$names, j))
    }
  }
  weighted <- values[, w != 0, drop = FALSE]
  extreme <- function(v) {
    size <- abs(v)
    any(is.finite(v) & size != 0 & (size < message_texts$extreme_below | size > message_texts$extreme_above))
  }
  first <- weighted[rep(1L, nrow(weighted)), , drop = FALSE]
  causes$no_variation <- !any(is.na(weighted)) && all(weighted == first)
  causes$infinite_value <- metric && any(is.infinite(weighted))
  causes$negative_weights <- any(w < 0)
  causes$extreme_values <- extreme(w) || (metric && extreme(weighted))
  causes
}

# counts: the NaN, infinite and finite but outside [0, 1] among the pairs.
degenerate_text <- function(counts, pairs, causes) {
  nan <- counts[["nan"]]
  infinite <- counts[["infinite"]]
  outside <- counts[["outside"]]
  total <- nan + infinite + outside
  if (total == 0) return(NULL)
  parts <- character(0)
  if (nan > 0) {
    found <- c(
      if (!is.null(causes$first_missing)) {
        message_text("cause_missing", row = causes$first_missing$row,
                     column = causes$first_missing$column, na_omit = na_omit_text)
      },
      if (causes$infinite_value) message_text("cause_infinite_value"),
      if (causes$negative_weights) message_text("cause_negative_product"),
      if (causes$no_variation) message_text("cause_no_variation"))
    if (length(found) == 0L) found <- message_text("cause_range")
    parts <- c(parts, message_text("degenerate_nan", count = format(nan, scientific = FALSE),
                                   causes = alternatives_text(found)))
  }
  if (infinite > 0) {
    found <- if (causes$negative_weights) message_text("cause_zero_self_sum") else character(0)
    if (causes$extreme_values || length(found) == 0L) found <- c(found, message_text("cause_range"))
    parts <- c(parts, message_text("degenerate_infinite", count = format(infinite, scientific = FALSE),
                                   causes = alternatives_text(found)))
  }
  if (outside > 0) {
    cause <- if (causes$negative_weights) message_text("cause_negative_weights") else
      message_text("cause_rounding", rounded = rounded_text)
    parts <- c(parts, message_text("degenerate_outside", count = format(outside, scientific = FALSE), causes = cause))
  }
  message_text("degenerate", total = format(total, scientific = FALSE),
               pairs = format(pairs, scientific = FALSE),
               parts = paste(parts, collapse = message_texts$parts_joined_by))
}

# causes: a function giving degenerate_causes(), asked only when there is
# something to tell. The counts come from the library's one pass over the
# cells, on the call's threads, which makes nothing of their size. A
# nominal distance, K of m >= 1 columns that differ, is always in [0, 1],
# so its cells need no pass.
check_degenerate <- function(cells, scale, threads, causes, strict, call) {
  if (length(cells) == 0L || scale == "nominal") return(invisible(NULL))
  counts <- call_library(C_degenerate_counts, cells, attr(cells, "Size"), threads)
  signal_degenerate(counts, length(cells), causes, strict, call)
}

# The counts of degenerate_text() among `pairs` distances told as a
# condition of class "orvandel_degenerate": a warning, or with strict an
# error; nothing when they are all 0.
signal_degenerate <- function(counts, pairs, causes, strict, call) {
  if (sum(counts) == 0) return(invisible(NULL))
  text <- degenerate_text(counts, pairs, causes())
  kind <- if (strict) c("orvandel_degenerate", "error") else c("orvandel_degenerate", "warning")
  condition <- structure(class = c(kind, "condition"), list(message = text, call = call))
  if (strict) stop(condition) else warning(condition)
}

check_strict <- function(strict, call) {
  if (!is.logical(strict) || length(strict) != 1L || is.na(strict)) {
    input_error(call, "strict must be TRUE or FALSE")
  }
}
