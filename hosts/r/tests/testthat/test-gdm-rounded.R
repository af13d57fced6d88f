# gdm(rounded = TRUE): the exact distance of the stored numbers rounded once.

test_that("the exact distance rounded once, where it is known", {
  d <- as.matrix(gdm(matrix(c(0, 1, 2), 3, 1), "metric", rounded = TRUE))
  # 0.5 - 1/(2 sqrt(10)), rounded once: 0x1.5e1764edbdb79p-2.
  expect_identical(d[1, 2], 0.34188611699158106)
  expect_identical(d[2, 3], d[1, 2])
  expect_identical(d[1, 3], 1)
  expect_identical(unname(diag(d)), c(0, 0, 0))
})

test_that("close to the literal order, identical rows exactly 0", {
  set.seed(7)
  x <- matrix(runif(60 * 4, 0, 10), 60, 4)
  x[17, ] <- x[3, ]
  w <- c(0.3, 1.7, 0.7, 1 / 6)
  literal <- as.matrix(gdm(x, "metric", w))
  rounded <- as.matrix(gdm(x, "metric", w, rounded = TRUE))
  expect_lt(max(abs(literal - rounded)), 1e-12)
  expect_identical(rounded[3, 17], 0)
  ranks <- matrix(sample(1:5, 60 * 4, replace = TRUE), 60, 4)
  ranks[9, ] <- ranks[40, ]
  ordinal <- as.matrix(gdm(ranks, "ordinal", w, rounded = TRUE))
  expect_lt(max(abs(ordinal - as.matrix(gdm(ranks, "ordinal", w)))), 1e-12)
  expect_identical(ordinal[9, 40], 0)
})

test_that("beside a zero self-sum, the cells the default gives", {
  # Self-sums 0, -1 and 5 exactly: an infinity beside the zero by the sign
  # of the cross-sum, NaN between the opposite ones.
  x <- rbind(c(1, 1, 0, 1), c(0, 1, 0, 0), c(1, 0, 0, 0))
  w <- c(-2, 4, 1, -1)
  rounded <- suppressWarnings(as.matrix(gdm(x, "metric", w, rounded = TRUE)))
  expect_identical(c(rounded[1, 2], rounded[1, 3]), c(Inf, Inf))
  expect_true(is.nan(rounded[2, 3]))
  expect_identical(rounded, suppressWarnings(as.matrix(gdm(x, "metric", w))))
})

test_that("edge cells as the default gives them, and a bad flag is refused", {
  x <- cbind(c(1, NA, 3), c(2, 2, 5))
  expect_warning(edges <- gdm(x, "metric", rounded = TRUE), class = "orvandel_degenerate")
  expect_true(all(is.na(edges)))
  nominal <- cbind(c("a", "b", "a"), c("x", "x", "y"))
  expect_identical(as.vector(gdm(nominal, "nominal", rounded = TRUE)),
                   as.vector(gdm(nominal, "nominal")))
  expect_error(gdm(x, "metric", rounded = NA), "rounded must be TRUE or FALSE")
  expect_error(gdm(x, "metric", rounded = "yes"), "rounded must be TRUE or FALSE")
})

test_that("the same bits on any number of threads, and na = \"omit\" as for the default", {
  set.seed(11)
  x <- matrix(rnorm(300 * 3), 300, 3)
  w <- c(0.3, 1.7, 1 / 6)
  one <- as.vector(gdm(x, "metric", w, rounded = TRUE))
  for (threads in c(0L, 3L)) {
    expect_identical(as.vector(gdm(x, "metric", w, threads = threads, rounded = TRUE)), one)
  }
  x[c(4, 90), 2] <- NA
  omitted <- gdm(x, "metric", w, na = "omit", rounded = TRUE)
  expect_identical(as.vector(omitted), as.vector(gdm(x[-c(4, 90), ], "metric", w, rounded = TRUE)))
  expect_identical(attr(omitted, "na.action"), attr(gdm(x, "metric", w, na = "omit"), "na.action"))
})
