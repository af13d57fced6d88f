# Each bad call stops with its message before anything reaches the library.

x <- data.frame(price = c(3, 1, 4), quality = c(4, 2, 4), row.names = c("a", "b", "c"))
plain <- matrix(c(3, 1, 4, 4, 2, 4), 3)
# 46340 rows (46340^2 is within the limit) and 46342 columns sharing one vector.
column <- double(46340)
too_many_cells <- structure(rep(list(column), 46342), names = paste0("v", 1:46342),
                            row.names = c(NA, -46340L), class = "data.frame")

bad_calls <- list(
  list(quote(gdm(1:3)), "x must be a numeric matrix or a data frame, not a vector"),
  list(quote(gdm(list(a = 1, b = 2))), 'not an object of class "list"'),
  list(quote(gdm(array(1, c(2, 2, 2)))), 'not an object of class "array"'),
  list(quote(gdm(matrix(complex(4), 2))), "not a matrix of complex"),
  list(quote(gdm(iris)), 'column "Species" is a factor: its levels are categories; use scale = "nominal"'),
  list(quote(gdm(iris, "ordinal")), 'column "Species" is a factor'),
  list(quote(gdm(data.frame(a = c("u", "v")))), 'column "a" is character: its values are categories'),
  list(quote(gdm(data.frame(a = c(TRUE, FALSE)), "ordinal")), 'column "a" is logical'),
  list(quote(gdm(matrix(c("u", "v"), 2))), 'column 1 is character'),
  list(quote(gdm(data.frame(g = ordered(c("a", "b"))))), 'column "g" is an ordered factor: .* use scale = "ordinal"'),
  list(quote(gdm(data.frame(d = Sys.Date() + 0:1), "nominal")), 'column "d" is of class "Date"'),
  list(quote(mismatch(data.frame(z = complex(2)))), 'column "z" is of class "complex"'),
  list(quote(gdm(matrix(0, 3, 0))), "x has no data columns"),
  list(quote(mismatch(too_many_cells)), "x has too many cells: 46340 x 46342 = 2147488280, past"),
  list(quote(gdm(x, "euclidean")), 'scale must be one of "metric", "ordinal", "nominal", not "euclidean"'),
  list(quote(gdm(x, 1)), 'scale must be one of "metric", "ordinal", "nominal"'),
  list(quote(gdm(x, c("metric", "ordinal"))), 'scale must be one of'),
  list(quote(gdm(x, weights = 1)), "weights has 1 entry for the 2 columns of x"),
  list(quote(gdm(x, weights = c(1, 2, 3))), "weights has 3 entries for the 2 columns of x"),
  list(quote(gdm(x, weights = c(1, NA))), 'weights must be finite numbers: the weight of column "quality" is NA'),
  list(quote(gdm(x, weights = c(Inf, 1))), 'the weight of column "price" is Inf'),
  list(quote(gdm(plain, weights = c(1, NaN))), "the weight of column 2 is NaN"),
  list(quote(gdm(x, weights = c("1", "2"))), "weights must be a numeric vector"),
  list(quote(gdm(x, weights = c(price = 1, size = 2))), 'weights has names that are no column of x \\("size"\\); columns without a weight: "quality"'),
  list(quote(gdm(x, weights = c(price = 1, price = 2))), "weights has empty or repeated names"),
  list(quote(gdm(plain, weights = c(a = 1, b = 2))), "the columns of x have none"),
  list(quote(gdm(x, "nominal", weights = c(1, 1))), '^weights do not apply to the nominal scale$'),
  list(quote(gdm(x, strict = NA)), "strict must be TRUE or FALSE"),
  list(quote(mismatch(x, na = "drop")), 'na must be "keep" or "omit"'),
  list(quote(gdm(x, na = c("keep", "omit"))), 'na must be "keep" or "omit"'),
  list(quote(mismatch(matrix(0, 2, 0))), "x has no data columns"),
  list(quote(gdm(matrix(c(NA, 1, 2, NA), 2), na = "omit")), 'na = "omit" leaves no object: each of the 2 rows has a missing value'),
  list(quote(dominance(ordered(c("a", "b")), 1:2)), "x is an ordered factor: .* same levels in the same order"),
  list(quote(dominance(1:2, ordered("a"))), "y is an ordered factor"),
  list(quote(dominance(ordered("a", c("a", "b")), ordered("a", c("b", "a")))), "x is an ordered factor"),
  list(quote(mismatch(letters)), "x must be a numeric matrix or a data frame, not a vector"),
  list(quote(dominance("a", 1)), 'x must be a numeric vector, not of class "character"'),
  list(quote(dominance(1, factor(1))), 'y must be a numeric vector, not of class "factor"'),
  list(quote(dominance(matrix(1:4, 2), 1)), "x must be a numeric vector, not a matrix or array"),
  # seq_len() of this length is a compact sequence: nothing is allocated.
  list(quote(dominance(seq_len(2^31), 1)), "x has 2147483648 values, past the library's limit of 2147483647 for one sample"),
  list(quote(dominance(1, seq_len(2^31))), "y has 2147483648 values"),
  list(quote(dominance(1, 2, na.rm = NA)), "na.rm must be TRUE or FALSE"),
  list(quote(dominance(1, 2, na.rm = "yes")), "na.rm must be TRUE or FALSE"),
  list(quote(coefficient(x, 0, 1, 1, "metric")), "i = 0 is outside the rows 1..3 of x"),
  list(quote(coefficient(x, 1, 4, 1, "metric")), "l = 4 is outside the rows 1..3 of x"),
  list(quote(coefficient(x, 1, 2, 3, "metric")), "j = 3 is outside the columns 1..2 of x"),
  list(quote(coefficient(x, 1.5, 2, 1, "metric")), "i must be one whole number"),
  list(quote(coefficient(x, NA, 2, 1, "metric")), "i must be one whole number"),
  list(quote(coefficient(x, 1, 2:3, 1, "metric")), "l must be one whole number"),
  list(quote(coefficient(x, 1, 2, "size", "metric")), 'j = "size" is no column name of x'),
  list(quote(coefficient(x, 1, 2, TRUE, "metric")), "j must be one whole number"),
  list(quote(coefficient(x, 1, 2, 1)), 'scale is missing'),
  list(quote(coefficient(x, 1, 2, 1, "cosine")), 'scale must be one of'),
  list(quote(coefficient(iris, 1, 2, "Species", "ordinal")), 'column "Species" is a factor'),
  list(quote(coefficient(1:3, 1, 2, 1, "metric")), "x must be a numeric matrix or a data frame")
)

test_that("bad calls stop with their message and call nothing", {
  for (case in bad_calls) {
    result <- native_calls(eval(case[[1]]))
    label <- deparse(case[[1]])
    expect_s3_class(result$condition, "orvandel_input_error")
    expect_match(conditionMessage(result$condition), case[[2]], info = label)
    expect_identical(result$calls, 0L, info = label)
    expect_identical(conditionCall(result$condition)[[1]], case[[1]][[1]], info = label)
  }
})

test_that("the counter sees the calls that do happen", {
  # The distances, then their degenerate counts.
  expect_identical(native_calls(gdm(x))$calls, 2L)
  expect_identical(native_calls(coefficient(x, 1, 2, 1, "metric"))$calls, 1L)
  expect_identical(native_calls(dominance(1, 2))$calls, 1L)
})

# 2,000,000 rows of one column: a dist of 16 TB, more than any machine has.
test_that("a result past the memory available is refused before any work", {
  skip_on_os("windows")
  huge <- matrix(0, 2e6, 1)
  for (call in list(quote(gdm(huge, "ordinal")), quote(mismatch(huge)))) {
    counted <- native_calls(expect_error(eval(call), paste0(
      "^orvandel: the dist of 2000000 rows needs 14901\\.2 GiB, and this machine has [0-9.]+ GiB of ",
      "memory available$")))
    expect_identical(counted$calls, 0L)
  }
})

# 46,341 rows: n x n is past 2^31 - 1, which the library's entries do not
# bound. In an Rscript whose address space is capped at 3 GiB, the 8.6 GB
# "dist" cannot be had: each call must stop with R's own allocation error
# before any work, not with a limit on rows.
test_that("rows past 46,340 are bounded by memory alone", {
  skip_on_os("windows")
  rscript <- file.path(R.home("bin"), "Rscript")
  script <- tempfile("rows", fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    "library(orvandel)",
    "x <- matrix(0, 46341, 1)",
    "calls <- list(gdm = function() gdm(x), ordinal = function() gdm(x, 'ordinal'),",
    "              rounded = function() gdm(x, rounded = TRUE), mismatch = function() mismatch(x))",
    "for (name in names(calls)) {",
    "  said <- tryCatch({ calls[[name]](); 'returned' }, error = function(e) conditionMessage(e))",
    "  cat(name, '|', said, '\\n', sep = '')",
    "}"), script)
  libraries <- paste(.libPaths(), collapse = .Platform$path.sep)
  lines <- system2("sh", c("-c", shQuote(sprintf("ulimit -v %d && R_LIBS=%s %s %s 2>&1", 3L * 1024L * 1024L,
                                                 shQuote(libraries), shQuote(rscript), shQuote(script)))),
                   stdout = TRUE)
  expect_identical(sub("\\|.*", "", lines), c("gdm", "ordinal", "rounded", "mismatch"))
  expect_true(all(grepl("|cannot allocate vector of size 8.0 Gb", lines, fixed = TRUE)), info = paste(lines, collapse = "\n"))
})
