test_that("dominance() is the direct count of the pairs", {
  set.seed(3)
  with_na <- c(sample(1:5, 20, replace = TRUE), NA, NaN)
  cases <- list(
    list(numeric(0), 1:3), list(1:3, numeric(0)),
    list(c(1, 1), c(1, 1)), list(c(1, 2), c(3, 4)), list(c(3, 4), c(1, 2)),
    list(c(1, 2), c(2, 3)), list(c(1, 3), 2), list(c(1, 2, 3, 4), c(2, 3, 5)),
    list(NaN, 5), list(5, NA), list(c(1, NaN), 2), list(2, c(1, NA)),
    list(0, -0), list(c(-Inf, Inf), c(Inf, 0)),
    list(sample(1:6, 50, replace = TRUE), sample(1:6, 70, replace = TRUE)),
    list(round(rnorm(3000), 1), round(rnorm(2500, 0.1), 1)),
    list(with_na, rev(with_na) + 1))
  for (case in cases) {
    x <- as.double(case[[1]])
    y <- as.double(case[[2]])
    expect_identical(dominance(x, y), dominance_transcription(x, y))
    kept_x <- x[!is.na(x)]
    kept_y <- y[!is.na(y)]
    expect_identical(dominance(x, y, na.rm = TRUE), dominance_transcription(kept_x, kept_y))
  }
  expect_identical(dominance(c(1, 2, 3, 4), c(2, 3, 5)), 14 / 10 - 1)
  expect_identical(dominance(1:4, c(2L, 3L, 5L)), 14 / 10 - 1)
  expect_identical(dominance(NA, 5), -1)
})

test_that("ordered factors of the same levels compare by the order of their levels", {
  grades <- c("low", "mid", "high")
  x <- ordered(c("mid", "low", NA, "high"), grades)
  y <- ordered(c("high", "mid"), grades)
  expect_identical(dominance(x, y), dominance(c(2, 1, NA, 3), c(3, 2)))
  expect_identical(dominance(y, x, na.rm = TRUE), dominance(c(3, 2), c(2, 1, 3)))
})
