# Every case: the package's distances, bit for bit, against the definition
# written out in R.

set.seed(20261221)
decimals <- matrix(round(runif(9 * 3, -5, 5), 2), 9, 3)
integers <- matrix(sample(1:4, 10 * 4, replace = TRUE), 10, 4)
with_na <- integers
with_na[cbind(c(2, 5, 5, 9), c(1, 1, 3, 4))] <- NA
with_nan <- decimals
with_nan[4, 2] <- NaN
# Enough rows for whole vector tiles and blocks with a ragged edge.
wide <- matrix(round(rnorm(40 * 5), 3), 40, 5)
ranks <- matrix(sample(1:6, 40 * 5, replace = TRUE), 40, 5)
infinite <- cbind(c(1, Inf, 3, -Inf), c(2, 2, 5, 1))

cases <- list(
  list("metric decimals", decimals, "metric", NULL),
  list("metric decimals, weights", decimals, "metric", c(1, 2.5, 0.25)),
  list("metric integers, a zero weight", integers, "metric", c(0, 1, 3, 1)),
  list("metric with NA: every distance NaN", with_na, "metric", NULL),
  list("metric with NaN", with_nan, "metric", c(1, 0, 1)),
  list("metric with infinities", infinite, "metric", NULL),
  list("metric, a negative weight", decimals, "metric", c(1, -2, 1)),
  list("metric, 40 rows", wide, "metric", c(1, 2, 3, 0.5, 1)),
  list("ordinal integers", integers, "ordinal", NULL),
  list("ordinal with NA", with_na, "ordinal", NULL),
  list("ordinal with NA, weights", with_na, "ordinal", c(2, 1, 0.5, 3)),
  list("ordinal decimals", decimals, "ordinal", c(1, 1, 2)),
  list("ordinal with infinities", infinite, "ordinal", NULL),
  list("ordinal, 40 rows", ranks, "ordinal", c(1, 2, 1, 2, 1)),
  list("nominal integers", integers, "nominal", NULL),
  list("nominal with NA", with_na, "nominal", NULL),
  list("nominal, 40 rows", ranks, "nominal", NULL)
)

test_that("gdm() gives the bits of the definition", {
  for (case in cases) {
    x <- case[[2]]
    scale <- case[[3]]
    w <- case[[4]]
    expected <- gdm_transcription(x, scale, if (is.null(w)) rep(1, ncol(x)) else w)
    # Degenerate cases and negative weights warn; their test is elsewhere.
    d <- suppressWarnings(gdm(x, scale, weights = w))
    expect_same_bits(cells(d), lower_cells(expected))
    expect_same_bits(unname(as.matrix(d)), expected)
    expect_equal(attr(d, "method"), scale, info = case[[1]])
  }
})

test_that("mismatch() gives K / m", {
  for (x in list(integers, with_na, ranks, decimals)) {
    expect_same_bits(cells(mismatch(x)), lower_cells(mismatch_transcription(x)))
  }
  # 3 of 10 columns: the double nearest 0.3, from both routines.
  x <- rbind(1:10, c(0, 0, 0, 4:10))
  expect_identical(cells(mismatch(x)), 0.3)
  expect_identical(cells(gdm(x, "nominal")), 0.3)
})

test_that("known distances come out exactly", {
  # One variable holding 0, 1, 2: self-sums 5, 2, 5, cross-sums 1, -5, 1.
  x <- matrix(c(0, 1, 2))
  expect_identical(cells(gdm(x, "metric")), c(0.5 - 1 / (2 * sqrt(10)), 1, 0.5 - 1 / (2 * sqrt(10))))
  expect_identical(cells(gdm(x, "ordinal")), c(0.5, 1, 0.5))
  # Two rows that differ: 1 under both scales; two equal rows beside a third: 0.
  expect_identical(cells(gdm(rbind(c(1, 5), c(2, 5)), "metric")), 1)
  expect_identical(cells(gdm(rbind(c(3, 1), c(3, 1), c(4, 2)), "ordinal"))[[1]], 0)
  # Every row alike: 0 / 0 everywhere.
  expect_true(all(is.nan(cells(suppressWarnings(gdm(matrix(7, 4, 2), "metric"))))))
})

test_that("data frame columns enter as the scale takes them", {
  grades <- c("poor", "fair", "good", "fine")
  df <- data.frame(
    grade = ordered(c("fair", "good", NA, "poor", "fine", "good"), levels = grades),
    score = c(3, 1, 4, 1, 5, 9),
    stringsAsFactors = FALSE)
  codes <- cbind(c(2, 3, NA, 1, 4, 3), df$score)
  expect_same_bits(cells(gdm(df, "ordinal", weights = c(score = 1, grade = 2))),
                   lower_cells(gdm_transcription(codes, "ordinal", c(2, 1))))
  categories <- data.frame(
    colour = c("red", "blue", "red", NA, "blue"),
    kind = factor(c("a", "b", "b", "a", NA)),
    flag = c(TRUE, FALSE, TRUE, TRUE, NA),
    size = c(1, 2, 2, 1, 1),
    stringsAsFactors = FALSE)
  coded <- cbind(c(1, 2, 1, NA, 2), c(1, 2, 2, 1, NA), c(1, 2, 1, 1, NA), categories$size)
  expected <- lower_cells(mismatch_transcription(coded))
  expect_same_bits(cells(gdm(categories, "nominal")), expected)
  expect_same_bits(cells(mismatch(categories)), expected)
  # A character matrix is categories too.
  expect_same_bits(cells(mismatch(as.matrix(categories[1:2]))),
                   lower_cells(mismatch_transcription(coded[, 1:2])))
  # Named weights follow the names, in any order.
  x <- data.frame(a = decimals[, 1], b = decimals[, 2], c = decimals[, 3])
  expect_identical(cells(gdm(x, weights = c(c = 3, a = 1, b = 2))), cells(gdm(x, weights = c(1, 2, 3))))
})

test_that("coefficient() is GDM_a, indices from 1", {
  x <- cbind(c(3, 5, NA, 5), c(-Inf, Inf, 0, -0))
  for (scale in c("metric", "ordinal", "nominal")) {
    for (i in 1:4) for (l in 1:4) for (j in 1:2) {
      expect_same_bits(coefficient(x, i, l, j, scale), coefficient_of(x[i, j], x[l, j], scale))
    }
  }
  expect_identical(coefficient(matrix(c(3, 5)), 1, 2, 1, "metric"), -2)
  df <- data.frame(v = c(1, 2, 3), w = c(10, 20, 30))
  expect_identical(coefficient(df, 3, 1, "w", "metric"), 20)
  expect_identical(coefficient(data.frame(g = ordered(c("b", "a"))), 1, 2, 1, "ordinal"), 1)
  expect_identical(coefficient(data.frame(g = c("b", "b")), 1, 2, 1, "nominal"), 1)
})
