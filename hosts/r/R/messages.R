# The words of the package's warnings and of the errors that every host gives
# alike; the command-line tool and the Python package use the same texts, and
# a test holds all of them to tests/contract/messages.json. "{name}" marks
# where a value goes.
message_texts <- list(
  nominal_weights = "weights do not apply to the nominal scale",
  no_columns = "has no columns",
  negative_weights = "negative weights (the first for {column}): distances can fall outside [0, 1], and weights that are all negative give 1 - d, which makes the nearest rows the farthest",
  degenerate = "{total} of {pairs} distances are degenerate: {parts}",
  degenerate_nan = "{count} NaN ({causes})",
  degenerate_infinite = "{count} infinite (values so small or large that products leave the range of double)",
  degenerate_outside = "{count} outside [0, 1] ({causes})",
  cause_missing = "a missing value under the metric scale, the first in {column}, {row}",
  cause_negative_product = "a negative product of self-sums from negative weights",
  cause_no_variation = "no variation at all",
  cause_negative_weights = "negative weights",
  cause_rounding = "the rounding of the literal order of operations, for rows nearly equal",
  causes_joined_by = " or ",
  parts_joined_by = "; ",
  column_label = "column \"{label}\"",
  column_position = "column {position}",
  row_label = "row \"{label}\"",
  row_position = "row {position}"
)

message_text <- function(key, ...) {
  text <- message_texts[[key]]
  values <- list(...)
  for (name in names(values)) {
    text <- gsub(paste0("{", name, "}"), format(values[[name]], scientific = FALSE), text,
                 fixed = TRUE)
  }
  text
}

# A column or row by its name, or by its position (from 1) when it has none.
column_text <- function(names, j) {
  if (is.null(names) || is.na(names[[j]]) || names[[j]] == "") {
    message_text("column_position", position = j)
  } else {
    message_text("column_label", label = names[[j]])
  }
}

row_text <- function(labels, i) {
  if (is.null(labels)) message_text("row_position", position = i)
  else message_text("row_label", label = labels[[i]])
}
