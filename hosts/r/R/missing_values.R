# Missing values (NA, NaN) of a table read for the library.

na_rules <- c("keep", "omit")

na_rule <- function(na, call) {
  if (!is.character(na) || length(na) != 1L || is.na(na) || !(na %in% na_rules)) {
    input_error(call, 'na must be "keep" or "omit"')
  }
  na
}

# The table without its rows that hold a missing value. The rows left keep
# their labels (their row numbers when x has no row names), and the table
# records the rows dropped as na.omit() does: their positions, named by
# their labels, of class "omit", and nothing when no row is dropped.
omit_missing <- function(table, call) {
  dropped <- which(rowSums(is.na(table$values)) > 0)
  if (length(dropped) == 0L) return(table)
  if (length(dropped) == table$n) {
    input_error(call, message_text("omit_leaves_nothing", na_omit = na_omit_text, n = table$n))
  }
  labels <- if (is.null(table$labels)) as.character(seq_len(table$n)) else table$labels
  table$omitted <- structure(dropped, names = labels[dropped], class = "omit")
  table$values <- table$values[-dropped, , drop = FALSE]
  table$labels <- labels[-dropped]
  table$n <- nrow(table$values)
  table
}
