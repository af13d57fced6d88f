# m finite weights in column order: by position, or named after the columns.
library_weights <- function(weights, column_names, m, scale, call) {
  if (is.null(weights)) return(rep(1, m))
  if (scale == "nominal") input_error(call, message_text("nominal_weights"))
  if (!is.numeric(weights) || is.factor(weights) || length(dim(weights)) > 1L) {
    input_error(call, "weights must be a numeric vector, one weight per column of x")
  }
  if (length(weights) != m) {
    input_error(call, "weights has ", length(weights),
                if (length(weights) == 1L) " entry" else " entries", " for the ", m,
                if (m == 1L) " column" else " columns", " of x")
  }
  w <- as.double(weights)
  given <- names(weights)
  if (!is.null(given)) {
    if (is.null(column_names)) {
      input_error(call, "weights has names but the columns of x have none: ",
                  "give the weights by position (unnamed)")
    }
    if (anyNA(given) || any(given == "") || anyDuplicated(given)) {
      input_error(call, "weights has empty or repeated names")
    }
    if (anyDuplicated(column_names)) {
      input_error(call, "the columns of x have repeated names: give the weights by position ",
                  "(unnamed)")
    }
    position <- match(column_names, given)
    if (anyNA(position)) {
      absent <- column_names[is.na(position)]
      unknown <- setdiff(given, column_names)
      input_error(call, "weights has names that are no column of x (",
                  paste0('"', unknown, '"', collapse = ", "), "); columns without a weight: ",
                  paste0('"', absent, '"', collapse = ", "))
    }
    w <- w[position]
    names(w) <- NULL
  }
  bad <- which(!is.finite(w))
  if (length(bad) > 0L) {
    which_weight <- if (is.null(column_names)) bad[[1L]] else paste0('"', column_names[[bad[[1L]]]], '"')
    input_error(call, "weights must be finite numbers: the weight of column ",
                which_weight, " is ", format(w[[bad[[1L]]]]))
  }
  below <- which(w < 0)
  if (length(below) > 0L) {
    first <- below[[1L]]
    text <- message_text("negative_weights", negative = length(below), m = length(w),
                         column = label_text(column_names, first), weight = number_text(w[[first]]),
                         consequence = message_text(if (any(w > 0)) "negative_weights_some"
                                                    else "negative_weights_all"))
    warning(structure(class = c("orvandel_negative_weights", "warning", "condition"),
                      list(message = text, call = call)))
  }
  w
}
