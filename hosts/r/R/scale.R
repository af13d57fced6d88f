scale_names <- c("metric", "ordinal", "nominal")

# The scale's name (unique abbreviations allowed, as with match.arg()); its
# library code is its position in scale_names. tests/scales holds these
# names, their order and gdm()'s default to the library's one list.
scale_name <- function(scale, call) {
  choices <- paste0('"', scale_names, '"', collapse = ", ")
  if (!is.character(scale) || length(scale) != 1L || is.na(scale)) {
    input_error(call, "scale must be one of ", choices)
  }
  k <- pmatch(scale, scale_names)
  if (is.na(k)) input_error(call, "scale must be one of ", choices, ', not "', scale, '"')
  scale_names[[k]]
}

scale_code <- function(scale) match(scale, scale_names)
