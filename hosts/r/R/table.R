# A matrix or data frame as the library takes it: n x m doubles stored column
# by column, rows the objects. What a column may hold depends on the scale:
#   numeric                      any scale, as it is
#   ordered factor               ordinal and nominal, its integer codes
#   factor, character, logical   nominal only, as categories
#   integer64                    metric its nearest doubles, else exact ranks
# NA and NaN stay missing values. Only n x m is bounded: the library's
# entries take any n within it, and a result past memory is R's own error.
library_table <- function(x, scale, call) {
  shape <- table_shape(x, call)
  if (shape$m == 0L) input_error(call, "x has ", message_text("no_columns"))
  check_product(shape$n, shape$m, "x has too many cells", call)
  if (is.matrix(x) && is.numeric(x) && !is_integer64(x)) {
    values <- matrix(as.double(x), shape$n, shape$m)
  } else {
    values <- matrix(0, shape$n, shape$m)
    for (j in seq_len(shape$m)) {
      column <- if (is.data.frame(x)) x[[j]] else x[, j]
      values[, j] <- library_column(column, column_label(shape$names, j), scale, call)
    }
  }
  list(values = values, n = shape$n, m = shape$m, names = shape$names, labels = shape$labels)
}

# Rows, columns, column names and row labels of a matrix or data frame.
table_shape <- function(x, call) {
  if (is.data.frame(x)) {
    labels <- if (.row_names_info(x) > 0L) as.character(row.names(x)) else NULL
    return(list(n = nrow(x), m = length(x), names = names(x), labels = labels))
  }
  if (is.matrix(x)) {
    if (!(is.numeric(x) || is.character(x) || is.logical(x)) || is.factor(x)) {
      input_error(call, "x must be a numeric matrix or a data frame, not a matrix of ",
                  typeof(x))
    }
    labels <- rownames(x)
    return(list(n = nrow(x), m = ncol(x), names = colnames(x), labels = labels))
  }
  what <- if (is.atomic(x) && is.null(dim(x))) {
    paste0("a vector (use matrix(x, ncol = 1) for one variable)")
  } else {
    paste0('an object of class "', class(x)[[1L]], '"')
  }
  input_error(call, "x must be a numeric matrix or a data frame, not ", what)
}

column_label <- function(names, j) {
  if (is.null(names) || is.na(names[[j]]) || names[[j]] == "") {
    paste("column", j)
  } else {
    paste0('column "', names[[j]], '"')
  }
}

library_column <- function(column, label, scale, call) {
  if (!is.null(dim(column))) {
    input_error(call, label, " has ", length(dim(column)),
                " dimensions: each column must be a plain vector")
  }
  if (is.factor(column)) {
    if (scale == "nominal" || (scale == "ordinal" && is.ordered(column))) {
      return(as.double(unclass(column)))
    }
    if (is.ordered(column)) {
      input_error(call, label, " is an ordered factor: its levels have an order but no ",
                  'distances; use scale = "ordinal" (or "nominal")')
    }
    input_error(call, label, ' is a factor: its levels are categories; use scale = "nominal"')
  }
  if (is.character(column) || is.logical(column)) {
    if (scale == "nominal") {
      return(as.double(match(column, unique(column[!is.na(column)]))))
    }
    input_error(call, label, " is ", typeof(column),
                ': its values are categories; use scale = "nominal"')
  }
  if (is_integer64(column)) return(integer64_values(column, label, scale, call))
  if (is.numeric(column)) return(as.double(column))
  input_error(call, label, ' is of class "', class(column)[[1L]],
              '": columns must be numeric, factor, character or logical')
}
