# The cells of a "dist" object, without its attributes.
cells <- function(d) as.vector(unclass(d))

# The lower triangle of an n x n matrix, in the order of a "dist" object.
lower_cells <- function(d) d[lower.tri(d)]

# Bit for bit, except that every NaN counts as one: the library leaves the
# payload of a computed NaN open (R shows some of them as NA).
same_bits <- function(a, b) {
  a[is.na(a)] <- NaN
  b[is.na(b)] <- NaN
  identical(a, b, num.eq = FALSE)
}

expect_same_bits <- function(object, expected) {
  label <- paste(deparse(substitute(object)), collapse = " ")
  act <- list(val = object, lab = label)
  ok <- same_bits(act$val, expected)
  where <- if (ok) "" else {
    differ <- which(!(is.na(act$val) & is.na(expected)) &
                    (is.na(act$val) != is.na(expected) | act$val != expected))
    shown <- head(differ, 3)
    paste0(" (cells ", paste(shown, collapse = ", "), ": ",
           paste(sprintf("%.17g", act$val[shown]), collapse = ", "), " against ",
           paste(sprintf("%.17g", expected[shown]), collapse = ", "), ")")
  }
  expect(ok, paste0(act$lab, " differs from the expected bits", where))
  invisible(act$val)
}

# Counts the package's calls into the library while evaluating expr; returns
# the condition signalled (or NULL) and the count.
native_calls <- function(expr) {
  ns <- asNamespace("orvandel")
  counter <- new.env()
  counter$calls <- 0L
  suppressMessages(trace("call_library", where = ns, print = FALSE,
    tracer = bquote(assign("calls", get("calls", envir = .(counter)) + 1L, envir = .(counter)))))
  on.exit(suppressMessages(untrace("call_library", where = ns)))
  condition <- tryCatch({
    force(expr)
    NULL
  }, error = function(e) e)
  list(condition = condition, calls = counter$calls)
}
