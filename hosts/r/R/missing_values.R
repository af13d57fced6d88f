# Missing values (NA, NaN) of a table read for the library.

na_rules <- c("keep", "omit")

na_rule <- function(na, call) {
  if (!is.character(na) || length(na) != 1L || is.na(na) || !(na %in% na_rules)) {
    input_error(call, 'na must be "keep" or "omit"')
  }
  na
}

# The column and row texts of the first missing value, column by column
# (the leftmost column holding one, its first such row); NULL when none.
first_missing <- function(table) {
  absent <- is.na(table$values)
  if (!any(absent)) return(NULL)
  j <- which(colSums(absent) > 0)[[1L]]
  i <- which(absent[, j])[[1L]]
  list(column = column_text(table$names, j), row = row_text(table$labels, i))
}

# The table without its rows that hold a missing value. The rows left keep
# their labels (their row numbers when x has no row names), and the table
# records the rows dropped as na.omit() does: their positions, named by
# their labels, of class "omit".
omit_missing <- function(table) {
  dropped <- which(rowSums(is.na(table$values)) > 0)
  labels <- if (is.null(table$labels)) as.character(seq_len(table$n)) else table$labels
  action <- structure(dropped, names = labels[dropped], class = "omit")
  if (length(dropped) > 0L) {
    table$values <- table$values[-dropped, , drop = FALSE]
    labels <- labels[-dropped]
  }
  table$n <- nrow(table$values)
  table$labels <- labels
  table$omitted <- action
  table
}
