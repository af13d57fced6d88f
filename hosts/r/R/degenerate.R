# Distances that are no proper distance in [0, 1]: NaN, infinite, or finite
# but outside [0, 1], told in one sentence with the causes that can apply to
# the call at hand. The numbers are never changed: a warning, or with strict
# = TRUE an error, on the user's call.
#
# cells: the pairs of the "dist" object. missing: NULL, or the column and row
# texts of the first missing value under the metric scale. negative: whether
# some weight is below 0.
check_degenerate <- function(cells, missing, negative, strict, call) {
  nan <- sum(is.na(cells))
  infinite <- sum(is.infinite(cells))
  outside <- sum(is.finite(cells) & (cells < 0 | cells > 1))
  total <- nan + infinite + outside
  if (total == 0) return(invisible(NULL))
  parts <- character(0)
  if (nan > 0) {
    causes <- if (!is.null(missing)) {
      message_text("cause_missing", column = missing$column, row = missing$row)
    } else {
      c(if (negative) message_text("cause_negative_product"), message_text("cause_no_variation"))
    }
    parts <- c(parts, message_text("degenerate_nan", count = nan,
                                   causes = paste(causes, collapse = message_texts$causes_joined_by)))
  }
  if (infinite > 0) parts <- c(parts, message_text("degenerate_infinite", count = infinite))
  if (outside > 0) {
    cause <- message_text(if (negative) "cause_negative_weights" else "cause_rounding")
    parts <- c(parts, message_text("degenerate_outside", count = outside, causes = cause))
  }
  text <- message_text("degenerate", total = total, pairs = length(cells),
                       parts = paste(parts, collapse = message_texts$parts_joined_by))
  kind <- if (strict) c("orvandel_degenerate", "error") else c("orvandel_degenerate", "warning")
  condition <- structure(class = c(kind, "condition"), list(message = text, call = call))
  if (strict) stop(condition) else warning(condition)
}

check_strict <- function(strict, call) {
  if (!is.logical(strict) || length(strict) != 1L || is.na(strict)) {
    input_error(call, "strict must be TRUE or FALSE")
  }
}
