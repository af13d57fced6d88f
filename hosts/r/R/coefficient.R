coefficient <- function(x, i, l, j, scale) {
  call <- match.call()
  if (missing(scale)) input_error(call, 'scale is missing: "metric", "ordinal" or "nominal"')
  scale <- scale_name(scale, call)
  shape <- table_shape(x, call)
  i <- row_index(i, shape$n, "i", call)
  l <- row_index(l, shape$n, "l", call)
  j <- column_index(j, shape$m, shape$names, call)
  # GDM_a reads two cells of one column, so the column alone goes in, as
  # column 1 of an n x 1 table.
  column <- if (is.data.frame(x)) x[[j]] else x[, j]
  values <- library_column(column, column_label(shape$names, j), scale, call)
  call_library(C_coefficient, i, l, 1L, as.double(values), as.integer(scale_code(scale)),
               as.integer(shape$n))
}

row_index <- function(index, n, name, call) {
  if (!is.numeric(index) || length(index) != 1L || is.na(index) ||
      index != trunc(index)) {
    input_error(call, name, " must be one whole number, a row of x counted from 1")
  }
  if (index < 1 || index > n) {
    input_error(call, name, " = ", format(index, scientific = FALSE),
                " is outside the rows 1..", n, " of x")
  }
  as.integer(index)
}

column_index <- function(index, m, names, call) {
  if (is.character(index) && length(index) == 1L && !is.na(index)) {
    position <- match(index, names)
    if (is.na(position)) input_error(call, 'j = "', index, '" is no column name of x')
    return(position)
  }
  if (!is.numeric(index) || length(index) != 1L || is.na(index) ||
      index != trunc(index)) {
    input_error(call, "j must be one whole number, a column of x counted from 1, or a column name")
  }
  if (index < 1 || index > m) {
    input_error(call, "j = ", format(index, scientific = FALSE),
                " is outside the columns 1..", m, " of x")
  }
  as.integer(index)
}
