dominance <- function(x, y, na.rm = FALSE) {
  call <- match.call()
  if (!is.logical(na.rm) || length(na.rm) != 1L || is.na(na.rm)) {
    input_error(call, "na.rm must be TRUE or FALSE")
  }
  same_levels(x, y, call)
  x <- sample_values(x, "x", na.rm, call)
  y <- sample_values(y, "y", na.rm, call)
  # The library counts the pairs in 64 bits: only each sample's own length
  # has to fit its 32-bit count.
  call_library(C_dominance, x, y)
}

# Ordered factors compare by the order of their levels, and only with one
# another: two of the same levels in the same order.
same_levels <- function(x, y, call) {
  if (!is.ordered(x) && !is.ordered(y)) return(invisible(NULL))
  if (is.ordered(x) && is.ordered(y) && identical(levels(x), levels(y))) return(invisible(NULL))
  which <- if (is.ordered(x)) "x" else "y"
  input_error(call, which, " is an ordered factor: its levels have an order but no values, so it ",
              "compares only with another ordered factor of the same levels in the same order")
}

sample_values <- function(values, name, na.rm, call) {
  if (is.ordered(values) && is.null(dim(values))) values <- as.integer(values)
  if (!(is.numeric(values) || is.logical(values)) || is.factor(values) ||
      !is.null(dim(values))) {
    what <- if (!is.null(dim(values))) "a matrix or array" else paste0('of class "', class(values)[[1L]], '"')
    input_error(call, name, " must be a numeric vector, not ", what)
  }
  # The length is checked before anything is copied, and again once the
  # missing values are gone.
  if (!na.rm) check_sample_length(values, name, call)
  values <- if (is_integer64(values)) integer64_values(values, name, "sample", call) else as.double(values)
  if (na.rm) {
    values <- values[!is.na(values)]
    check_sample_length(values, name, call)
  }
  values
}

check_sample_length <- function(values, name, call) {
  if (length(values) > int_max) {
    input_error(call, name, " has ", format(length(values), scientific = FALSE),
                " values, past the library's limit of 2147483647 for one sample")
  }
}
