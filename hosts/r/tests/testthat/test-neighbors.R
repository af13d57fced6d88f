# neighbors() against a stable order() of every row of the full matrix that
# gdm() gives for the same table and choice of bits.

# The first k others of each row of the n x n matrix d: order() is stable,
# so ties keep the lower row first, and it puts NaN after +Inf.
ordered_lists <- function(d, k) {
  n <- nrow(d)
  index <- matrix(0L, n, k)
  distance <- matrix(0, n, k)
  for (i in seq_len(n)) {
    others <- seq_len(n)[-i]
    first <- others[order(d[i, others], method = "radix")][seq_len(k)]
    index[i, ] <- first
    distance[i, ] <- d[i, first]
  }
  list(index = index, distance = distance)
}

set.seed(24)
# Rows 2 and 5 alike, and weights of both signs: +Inf, -Inf and NaN in the
# same rows as finite distances.
signed <- matrix(c(3, 1, 1, 3, 1, 1, 1, 3, 2, 1), 5)
levels <- matrix(sample(1:4, 40 * 3, replace = TRUE), 40)
levels[7, ] <- levels[3, ]
reals <- matrix(rnorm(30 * 4), 30)
neighbour_cases <- list(
  list("real metric table, rounded where fngdm's bits are literal", reals, "metric", NULL, NA, 3L,
       "rounded", TRUE),
  list("real metric table, fngdm's literal order", reals, "metric", c(1, 2, 0.5, 1), FALSE, 1L,
       "literal", FALSE),
  list("ordinal levels, duplicates and ties, k = n - 1", levels, "ordinal", NULL, NA, 39L,
       "ordinal shortcut", FALSE),
  list("ordinal levels, forced rounded", levels, "ordinal", c(2, 1, 1), TRUE, 5L, "rounded", TRUE),
  list("metric levels, the shortcut", levels, "metric", NULL, NA, 4L, "metric shortcut", FALSE),
  list("ordinal with missing values", replace(levels, c(5, 50, 99), NA), "ordinal", NULL, NA, 6L,
       NULL, NULL),
  list("weights of both signs: -Inf, +Inf and NaN", signed, "ordinal", c(1, -1), NA, 4L,
       "ordinal shortcut", FALSE),
  list("nominal categories with a missing one",
       data.frame(a = sample(c("u", "v", NA), 25, TRUE), b = sample(c("x", "y"), 25, TRUE)),
       "nominal", NULL, NA, 7L, "nominal", FALSE),
  list("two objects", matrix(c(1, 2, 3, 5), 2), "metric", NULL, NA, 1L, "metric shortcut", FALSE))

test_that("each row's list is the stable order of its row of the matrix, bit for bit", {
  for (case in neighbour_cases) {
    label <- case[[1]]
    result <- suppressWarnings(neighbors(case[[2]], case[[3]], case[[6]], weights = case[[4]],
                                         rounded = case[[5]]))
    if (!is.null(case[[7]])) expect_identical(result$method, case[[7]], info = label)
    whole <- as.matrix(suppressWarnings(gdm(case[[2]], case[[3]], weights = case[[4]],
                                            rounded = result$method == "rounded")))
    expected <- ordered_lists(unname(whole), case[[6]])
    expect_identical(unname(result$index), expected$index, info = label)
    expect_same_bits(unname(result$distance), expected$distance)
    for (threads in c(1L, 3L)) {
      again <- suppressWarnings(neighbors(case[[2]], case[[3]], case[[6]], weights = case[[4]],
                                          rounded = case[[5]], threads = threads))
      expect_identical(again$index, result$index, info = paste(label, threads, "threads"))
      expect_same_bits(again$distance, result$distance)
    }
  }
})

test_that("the lists carry the row names, and na = \"omit\" says which rows it dropped", {
  x <- data.frame(a = c(1, 2, NA, 4, 6), b = c(2, 2, 3, 1, 0), row.names = c("p", "q", "r", "s", "t"))
  kept <- neighbors(x, "ordinal", 2, na = "omit")
  expect_identical(rownames(kept$index), c("p", "q", "s", "t"))
  expect_identical(rownames(kept$distance), c("p", "q", "s", "t"))
  expect_identical(names(attr(kept, "na.action")), "r")
  expect_identical(unname(kept$index), ordered_lists(unname(as.matrix(gdm(x[-3, ], "ordinal"))), 2)$index)
  expect_null(rownames(neighbors(matrix(1:6, 3), k = 1)$index))
  expect_null(attr(neighbors(x, "ordinal", 1), "na.action"))
})

test_that("k and rounded are refused when they cannot be", {
  x <- matrix(rnorm(12), 4)
  refusals <- list(
    list(0, "k = 0 is outside 1..3: each of the 4 objects has 3 others"),
    list(4, "k = 4 is outside 1..3: each of the 4 objects has 3 others"),
    list(-2, "k = -2 is outside 1..3"),
    list(1.5, "k, the number of neighbours of each object, must be one whole number"),
    list(NA, "k, the number of neighbours of each object, must be one whole number"),
    list("2", "k, the number of neighbours of each object, must be one whole number"),
    list(c(1, 2), "k, the number of neighbours of each object, must be one whole number"))
  for (case in refusals) {
    expect_error(neighbors(x, k = case[[1]]), case[[2]], fixed = TRUE, class = "orvandel_input_error")
  }
  expect_error(neighbors(x), "k, the number of neighbours of each object, is missing", fixed = TRUE)
  expect_error(neighbors(x[1, , drop = FALSE], k = 1), "k = 1: a table of 1 object has no neighbours to list",
               fixed = TRUE)
  for (bad in list("yes", c(TRUE, FALSE), 1)) {
    expect_error(neighbors(x, k = 1, rounded = bad), "rounded must be NA", class = "orvandel_input_error")
  }
})

test_that("degenerate distances among the lists warn, or stop with strict = TRUE", {
  x <- matrix(c(1, 2, 4, 7, 3, NA, 2, 2.5), 4)
  expect_warning(neighbors(x, k = 2), "8 of 8 distances are degenerate: 8 NaN", class = "orvandel_degenerate")
  expect_error(neighbors(x, k = 2, strict = TRUE), "8 of 8 distances are degenerate", class = "orvandel_degenerate")
})

test_that("a table past 46,340 rows has its lists without the matrix", {
  # 50,000 rows: n x n would pass 2^31 - 1 (a 10 GB dist), the lists are 50,000 x k.
  x <- matrix(sample(1:5, 50000 * 2, replace = TRUE), 50000)
  result <- neighbors(x, "ordinal", 3, threads = 0)
  expect_identical(dim(result$index), c(50000L, 3L))
  expect_true(all(result$index >= 1L & result$index <= 50000L & result$index != seq_len(50000)))
})

test_that("the lists feed dbscan's clustering as its fixed-radius neighbours", {
  skip_if_not_installed("dbscan")
  # Two tight groups of levels far apart, and one object alone.
  x <- rbind(matrix(sample(1:2, 30 * 3, TRUE), 30), matrix(sample(9:10, 30 * 3, TRUE), 30), c(5, 5, 5))
  lists <- neighbors(x, "metric", 35)
  eps <- 0.05
  # Every object's neighbours within eps are in its list: its last is farther.
  expect_true(all(lists$distance[, 35] > eps))
  within <- lists$distance <= eps
  rows <- seq_len(nrow(x))
  radius <- structure(list(dist = lapply(rows, function(i) lists$distance[i, within[i, ]]),
                           id = lapply(rows, function(i) lists$index[i, within[i, ]]),
                           eps = eps, sort = TRUE), class = c("frNN", "NN"))
  clusters <- dbscan::dbscan(radius, eps = eps, minPts = 5)$cluster
  expect_identical(clusters, dbscan::dbscan(gdm(x, "metric"), eps = eps, minPts = 5)$cluster)
  expect_identical(length(unique(clusters[1:30])), 1L)
  expect_false(clusters[1] == clusters[31])
  expect_identical(clusters[61], 0L)
})

test_that("a long call's bar is told every cell of the lists, with the same lists", {
  log <- new.env()
  x <- matrix(rnorm(300 * 3), 300)
  quiet <- neighbors(x, k = 4, progress = FALSE)
  with_package_value("long_call", 0, with_package_value("progress_bar", recording_bar(log), {
    for (threads in c(1L, 0L)) {
      shown <- neighbors(x, k = 4, threads = threads, progress = TRUE)
      expect_identical(shown, quiet)
      draws <- do.call(rbind, log$draws)
      expect_true(all(draws[, 2] == 300 * 299))
      expect_true(all(diff(draws[, 1]) >= 0))
      expect_identical(draws[nrow(draws), 1], 300 * 299)
      expect_true(log$closed)
    }
  }))
  expect_error(neighbors(x, k = 1, progress = NA), "progress must be TRUE or FALSE",
               class = "orvandel_input_error")
})
