# na = "omit": the rows holding a missing value are dropped first; the rest
# keep their labels, and the result records the rows dropped as na.omit().

na_table <- data.frame(a = c(1, NA, 3, 4, 0), b = c(2, 1, NA, 0, 1), row.names = c("p", "q", "r", "s", "t"))

test_that("na = \"omit\" drops the rows with a missing value", {
  kept <- na_table[c("p", "s", "t"), ]
  calls <- list(function(x, ...) gdm(x, ...), function(x, ...) gdm(x, "ordinal", weights = c(1, 2), ...),
                function(x, ...) mismatch(x, ...))
  for (f in calls) {
    d <- f(na_table, na = "omit")
    expect_identical(attr(d, "Labels"), c("p", "s", "t"))
    expect_same_bits(cells(d), cells(f(kept)))
    expect_identical(attr(d, "na.action"), structure(c(q = 2L, r = 3L), class = "omit"))
    plain <- f(unname(as.matrix(na_table)), na = "omit")
    expect_identical(attr(plain, "Labels"), c("1", "4", "5"))
    expect_identical(attr(plain, "na.action"), structure(c(`2` = 2L, `3` = 3L), class = "omit"))
  }
  whole <- gdm(kept, na = "omit")
  expect_null(attr(whole, "na.action"))
  expect_same_bits(cells(whole), cells(gdm(kept)))
  expect_identical(hclust(gdm(airquality, na = "omit"))$labels, rownames(na.omit(airquality)))
})

test_that("na = \"omit\" with nothing to omit attaches nothing, as na.omit() does", {
  for (x in list(USArrests, unname(as.matrix(USArrests)))) {
    kept <- na.omit(x)
    for (f in list(function(x, ...) gdm(x, "ordinal", ...), function(x, ...) mismatch(x, ...))) {
      d <- f(x, na = "omit")
      expect_null(attr(d, "na.action"))
      expect_identical(attr(d, "Labels"), rownames(kept))
      expect_same_bits(cells(d), cells(f(x)))
    }
  }
})

test_that("the default keeps every row", {
  d <- suppressWarnings(gdm(na_table, na = "keep"))
  expect_null(attr(d, "na.action"))
  expect_identical(attr(d, "Labels"), rownames(na_table))
  expect_warning(gdm(na_table), 'the first at row "q", column "a"', class = "orvandel_degenerate")
})
