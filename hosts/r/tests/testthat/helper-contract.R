# The cases that every host shares, tests/contract in the repository (the
# package's tarball carries a copy in tests/contract).
contract_dir <- function() {
  for (dir in c(Sys.getenv("ORVANDEL_CONTRACT"), "../contract", "../../../../tests/contract")) {
    if (nzchar(dir) && file.exists(file.path(dir, "cases.json"))) return(dir)
  }
  NULL
}

# A case's table as a data frame: numbers (null missing), integers as bit64's
# integer64 (jsonlite gives those past 2^53 as text), text as character,
# ordered categories as ordered factors of their levels.
contract_frame <- function(table) {
  rows <- unlist(table$rows)
  columns <- lapply(table$columns, function(column) {
    values <- lapply(column$values, function(v) if (is.null(v)) NA else v)
    switch(column$kind,
           number = as.double(unlist(values)),
           integer = bit64::as.integer64(vapply(column$values, function(v) {
             if (is.null(v)) NA_character_ else if (is.character(v)) v else format(v, scientific = FALSE)
           }, "")),
           text = as.character(unlist(values)),
           ordered = ordered(as.character(unlist(values)), levels = unlist(column$levels)))
  })
  names(columns) <- vapply(table$columns, function(column) column$name, "")
  if (length(columns) == 0L) return(data.frame(row.names = rows))
  do.call(data.frame, c(columns, list(row.names = rows, stringsAsFactors = FALSE, check.names = FALSE)))
}

# Whether a case has a column that R holds as integer64.
contract_needs_bit64 <- function(case) {
  any(vapply(case$table$columns, function(column) identical(column$kind, "integer"), TRUE))
}

contract_matrix <- function(rows) {
  do.call(rbind, lapply(rows, function(row) vapply(row, function(v) if (is.null(v)) NaN else v, 0)))
}

contract_run <- function(case) {
  x <- contract_frame(case$table)
  o <- case$options
  rows <- unlist(case$table$rows)
  switch(case$measure,
         gdm = gdm(x, o$scale, weights = if (!is.null(o$weights)) unlist(o$weights),
                   strict = isTRUE(o$strict), na = if (is.null(o$na)) "keep" else o$na,
                   rounded = isTRUE(o$rounded)),
         mismatch = mismatch(x, strict = isTRUE(o$strict), na = if (is.null(o$na)) "keep" else o$na),
         dominance = dominance(x[[o$x]], x[[o$y]]),
         coefficient = coefficient(x, match(o$i, rows), match(o$l, rows), o$j, o$scale),
         neighbors = neighbors(x, o$scale, o$k, weights = if (!is.null(o$weights)) unlist(o$weights),
                               rounded = if (is.null(o$rounded)) NA else o$rounded,
                               na = if (is.null(o$na)) "keep" else o$na))
}

# A neighbour case's expected lists: each row's neighbours by label, and
# their distances (NaN for null), as n x k matrices.
contract_lists <- function(rows) {
  neighbor <- function(row, part) lapply(row, function(entry) entry[[part]])
  list(neighbors = do.call(rbind, lapply(rows, function(row) unlist(neighbor(row, 1L)))),
       distances = do.call(rbind, lapply(rows, function(row) {
         vapply(neighbor(row, 2L), function(v) if (is.null(v)) NaN else v, 0)
       })))
}
