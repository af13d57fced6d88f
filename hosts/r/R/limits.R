# Positions in the table are formed from 32-bit signed counts, so n * m must
# stay within this (the results are sized in 64 bits).
int_max <- 2147483647

check_product <- function(a, b, what, call) {
  product <- as.double(a) * as.double(b)
  if (product > int_max) {
    input_error(call, what, ": ", format(a, scientific = FALSE), " x ",
                format(b, scientific = FALSE), " = ", format(product, scientific = FALSE),
                ", past the library's limit of 2147483647")
  }
}
