test_that("the dist object carries the labels, size and call", {
  d <- gdm(USArrests, "metric", weights = c(Murder = 1, Assault = 1, UrbanPop = 0.5, Rape = 1))
  expect_s3_class(d, "dist")
  expect_identical(attr(d, "Size"), 50L)
  expect_identical(attr(d, "Labels"), rownames(USArrests))
  expect_false(attr(d, "Diag"))
  expect_false(attr(d, "Upper"))
  expect_identical(attr(d, "method"), "metric")
  expect_identical(attr(d, "call")[[1]], as.name("gdm"))
  full <- as.matrix(d)
  expect_identical(dimnames(full), list(rownames(USArrests), rownames(USArrests)))
  expect_identical(unname(diag(full)), rep(0, 50))
  expect_identical(full, t(full))
  # Cell (i, j), i > j, of a dist object of size n: n(j-1) - j(j-1)/2 + i - j.
  i <- match("Texas", rownames(USArrests))
  j <- match("Ohio", rownames(USArrests))
  expect_identical(full["Texas", "Ohio"], cells(d)[[50 * (j - 1) - j * (j - 1) / 2 + i - j]])
})

test_that("hclust(), cmdscale() and cutree() take it", {
  hc <- hclust(gdm(USArrests), method = "average")
  expect_identical(hc$labels, rownames(USArrests))
  expect_length(hc$height, 49L)
  groups <- cutree(hc, k = 3)
  expect_identical(names(groups), rownames(USArrests))
  expect_identical(hc$height, hclust(as.dist(as.matrix(gdm(USArrests))), "average")$height)
  expect_identical(dim(cmdscale(gdm(USArrests), k = 2)), c(50L, 2L))
  m <- hclust(mismatch(mtcars[c("cyl", "gear", "am", "vs")]))
  expect_identical(m$labels, rownames(mtcars))
  skip_if_not_installed("cluster")
  medoids <- cluster::pam(gdm(USArrests, "ordinal"), k = 3)
  expect_identical(names(medoids$clustering), rownames(USArrests))
  expect_true(all(medoids$medoids %in% rownames(USArrests)))
})

test_that("labels come from row names only when there are some", {
  expect_null(attr(gdm(matrix(1:6, 3)), "Labels"))
  expect_null(attr(gdm(data.frame(a = 1:3, b = c(2, 1, 5))), "Labels"))
  expect_identical(attr(mismatch(data.frame(a = 1:2, row.names = c("p", "q"))), "Labels"),
                   c("p", "q"))
  expect_identical(rownames(as.matrix(gdm(matrix(1:6, 3)))), c("1", "2", "3"))
})

test_that("no pairs, no cells", {
  for (n in 0:1) {
    d <- gdm(matrix(as.double(seq_len(n)), n, 1))
    expect_s3_class(d, "dist")
    expect_identical(attr(d, "Size"), n)
    expect_length(d, 0L)
    expect_length(mismatch(matrix(1, n, 2)), 0L)
  }
})

# R's own count of the vector memory a call took at its peak, in bytes.
peak_vector_bytes <- function(expr) {
  before <- gc(reset = TRUE)
  force(expr)
  after <- gc()
  (after["Vcells", "max used"] - before["Vcells", "used"]) * 8
}

test_that("a call holds its pairs once: no n x n matrix, no copy of the result", {
  set.seed(3)
  n <- 1500
  real <- matrix(rnorm(n * 4), n)
  levels <- matrix(sample(1:5, n * 4, replace = TRUE), n)
  missing <- rbind(real, NA)
  calls <- list(
    list("literal", function() gdm(real, threads = 2)),
    list("shortcut", function() gdm(levels, "ordinal")),
    list("rounded", function() gdm(real, rounded = TRUE)),
    list("mismatch", function() mismatch(levels, threads = 0)),
    list("na = omit", function() gdm(missing, na = "omit")),
    list("degenerate", function() suppressWarnings(gdm(missing))))
  pairs <- n * (n - 1) / 2 * 8
  for (case in calls) {
    peak <- peak_vector_bytes(d <- case[[2]]())
    expect_gte(length(d) * 8, pairs)
    # The result, and the table's copy as doubles beside it.
    expect_lt(peak, 1.1 * length(d) * 8 + 2 * length(real) * 8, label = paste(case[[1]], ": peak bytes"))
    rm(d)
  }
})
