# The words of the package's warnings and of the errors that every host gives
# alike; the command-line tool and the Python package use the same texts
# (each with its own spelling of the options that omit missing values and
# choose the rounded mode), and a test holds all of them to
# tests/contract/messages.json. "{name}" marks where a value goes.
message_texts <- list(
  nominal_weights = "weights do not apply to the nominal scale",
  no_columns = "no data columns",
  negative_weights = "{negative} of {m} weights negative (the first: column {column}, {weight}): {consequence}",
  negative_weights_all = "with no positive weight each distance d comes out as 1 - d, the nearest objects the farthest",
  negative_weights_some = "a negative weight counts agreement in its column as distance",
  degenerate = "{total} of {pairs} distances are degenerate: {parts}",
  degenerate_nan = "{count} NaN ({causes})",
  degenerate_infinite = "{count} infinite ({causes})",
  degenerate_outside = "{count} outside [0, 1] ({causes})",
  parts_joined_by = "; ",
  causes_joined_by = ", ",
  last_cause_joined_by = " or ",
  cause_missing = "a missing value under the metric scale, the first at row {row}, column {column}: {na_omit} leaves such objects out",
  cause_infinite_value = "an infinite value under the metric scale",
  cause_negative_product = "a negative product of self-sums from negative weights",
  cause_no_variation = "no variation at all: every weighted column holds one value",
  cause_range = "values so small or large that products leave the range of double",
  cause_zero_self_sum = "a self-sum of 0 from negative weights",
  cause_negative_weights = "negative weights",
  cause_rounding = "the rounding of the sums in their literal order, for objects equal to within rounding: {rounded} gives the exact distance rounded once",
  label = "\"{label}\"",
  extreme_below = 1e-60,
  extreme_above = 1e+60,
  omit_leaves_nothing = "{na_omit} leaves no object: each of the {n} rows has a missing value",
  neighbors_k = "{asked} is outside 1..{others}: each of the {n} objects has {others} others",
  neighbors_few = "{asked}: a table of {objects} has no neighbours to list"
)

# How this host spells the choice that drops objects with a missing value.
na_omit_text <- 'na = "omit"'
# And the choice of the correctly rounded mode.
rounded_text <- "rounded = TRUE"

message_text <- function(key, ...) {
  text <- message_texts[[key]]
  values <- list(...)
  for (name in names(values)) {
    text <- gsub(paste0("{", name, "}"), values[[name]], text, fixed = TRUE)
  }
  text
}

# A row or column by its name in quotes, or by its position (from 1) when
# it has none.
label_text <- function(names, k) {
  if (is.null(names) || is.na(names[[k]]) || names[[k]] == "") {
    as.character(k)
  } else {
    message_text("label", label = names[[k]])
  }
}

# The shortest decimal that reads back to the double, as the tool prints it.
number_text <- function(value) {
  for (digits in 1:17) {
    text <- sprintf("%.*g", digits, value)
    if (as.double(text) == value) return(text)
  }
  sprintf("%.17g", value)
}

# "a", "a or b", "a, b or c".
alternatives_text <- function(causes) {
  k <- length(causes)
  if (k <= 1L) return(paste(causes, collapse = ""))
  paste0(paste(causes[-k], collapse = message_texts$causes_joined_by),
         message_texts$last_cause_joined_by, causes[[k]])
}
