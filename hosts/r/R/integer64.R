# bit64's integer64 holds integers past 2^53, where doubles no longer hold
# every integer (9007199254740993 is the double 2^53). The metric scale
# takes their nearest doubles, as any arithmetic in double would; "ordinal"
# and "nominal" take the column's dense ranks, which keep every order and
# every equality; a sample, compared with another one, refuses them. Their
# comparisons, sort() and unique() are bit64's methods, which exist only
# once its namespace is loaded.

is_integer64 <- function(x) inherits(x, "integer64")

two_to_53 <- 9007199254740992

integer64_values <- function(x, label, scale, call) {
  if (!requireNamespace("bit64", quietly = TRUE)) {
    input_error(call, label, " is of class \"integer64\", which needs the bit64 package to be read")
  }
  past <- which(abs(x) > two_to_53)
  if (scale == "metric" || length(past) == 0L) {
    # bit64 warns of the digits lost: the nearest double is what is meant.
    return(suppressWarnings(as.double(x)))
  }
  if (scale == "sample") {
    input_error(call, label, " holds the integer ", as.character(x[past[[1L]]]),
                ", past 2^53, where doubles no longer hold every integer; dominance compares doubles")
  }
  as.double(bit64::match(x, sort(unique(x[!is.na(x)]))))
}
