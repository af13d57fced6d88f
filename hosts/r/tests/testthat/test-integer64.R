# bit64's integer64 past 2^53, where doubles no longer hold every integer:
# ordinal and nominal read a column by the ranks of its integers, metric by
# their nearest doubles, dominance() refuses them.

big <- function(...) bit64::as.integer64(c(...))

test_that("integer64 columns keep every order and equality under ordinal and nominal", {
  skip_if_not_installed("bit64")
  # (the integers, their dense ranks)
  columns <- list(
    list(big("9007199254740993", "9007199254740992", "9007199254740993", "0"), c(2, 1, 2, 0)),
    list(big("-9007199254740993", NA, "-9007199254740992", "9223372036854775807"), c(0, NA, 1, 2)),
    list(big("1152921504606846977", "1152921504606846976", "5", "1152921504606846977"), c(2, 1, 0, 2)))
  other <- c(1, 2, 1, 3)
  for (case in columns) {
    ranks <- cbind(case[[2]], other)
    frame <- data.frame(id = case[[1]], b = other)
    for (scale in c("ordinal", "nominal")) {
      expect_same_bits(cells(suppressWarnings(gdm(frame, scale))), cells(suppressWarnings(gdm(ranks, scale))))
      expect_identical(coefficient(frame, 1, 2, "id", scale), coefficient(ranks, 1, 2, 1, scale))
    }
    expect_same_bits(cells(mismatch(frame)), cells(mismatch(ranks)))
    # A matrix of integer64 keeps its class: column by column alike.
    alone <- case[[1]]
    dim(alone) <- c(4L, 1L)
    expect_same_bits(cells(mismatch(alone)), cells(mismatch(ranks[, 1, drop = FALSE])))
    # The metric scale takes differences in double, as any arithmetic would.
    nearest <- cbind(suppressWarnings(as.double(case[[1]])), other)
    expect_same_bits(cells(suppressWarnings(gdm(frame))), cells(suppressWarnings(gdm(nearest))))
  }
})

test_that("integer64 samples past 2^53 are refused, those within it compared", {
  skip_if_not_installed("bit64")
  past <- "past 2\\^53, where doubles no longer hold every integer; dominance compares doubles"
  expect_error(dominance(big("1", "9007199254740993"), 1), paste("x holds the integer 9007199254740993,", past),
               class = "orvandel_input_error")
  expect_error(dominance(2, big(NA, "-9007199254740993")), "y holds the integer -9007199254740993",
               class = "orvandel_input_error")
  expect_identical(dominance(big("9007199254740992", NA, "3"), c(4, 5), na.rm = TRUE),
                   dominance(c(9007199254740992, 3), c(4, 5)))
})
