# The Gower coefficient of factors is the mismatch proportion.
skip_if_not_installed("cluster")

set.seed(7)
factors <- data.frame(
  colour = factor(sample(c("red", "green", "blue"), 30, replace = TRUE)),
  shape = factor(sample(c("round", "square"), 30, replace = TRUE)),
  size = factor(sample(c("S", "M", "L", "XL"), 30, replace = TRUE)),
  taste = factor(sample(letters[1:5], 30, replace = TRUE)),
  region = factor(sample(c("north", "south", "east"), 30, replace = TRUE)),
  kind = factor(sample(c("a", "b"), 30, replace = TRUE)),
  mood = factor(sample(c("x", "y", "z"), 30, replace = TRUE)))

test_that("nominal gdm() and mismatch() are daisy()'s Gower coefficient without NA", {
  gower <- cells(cluster::daisy(factors, metric = "gower"))
  expect_identical(cells(mismatch(factors)), gower)
  expect_identical(cells(gdm(factors, "nominal")), gower)
  gower_3 <- cells(cluster::daisy(factors[1:3], metric = "gower"))
  expect_identical(cells(mismatch(factors[1:3])), gower_3)
})

test_that("with NA, daisy() shrinks the denominator, the library counts a mismatch", {
  x <- data.frame(a = factor(c("p", "p", "q")), b = factor(c("u", NA, "u")),
                  c = factor(c("s", "s", "t")), d = factor(c("v", "v", "v")))
  gower <- cells(cluster::daisy(x, metric = "gower"))
  # Rows 1 and 2 differ only where row 2 has NA: daisy 0 of 3, the library 1 of 4.
  expect_identical(gower[[1]], 0)
  expect_identical(cells(mismatch(x))[[1]], 1 / 4)
  # Pairs without NA agree.
  expect_identical(cells(mismatch(x))[[2]], gower[[2]])
})

test_that("daisy() ranks ordered factors, the library compares their levels", {
  ordered_factors <- esoph[c("agegp", "alcgp", "tobgp")]
  unordered <- as.data.frame(lapply(ordered_factors, factor, ordered = FALSE))
  gower <- cells(cluster::daisy(ordered_factors, metric = "gower"))
  expect_identical(cells(mismatch(ordered_factors)), cells(cluster::daisy(unordered, metric = "gower")))
  expect_identical(cells(mismatch(ordered_factors)), cells(mismatch(unordered)))
  expect_gt(max(abs(cells(mismatch(ordered_factors)) - gower)), 0.71)
})
