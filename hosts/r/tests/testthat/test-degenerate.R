# The warning (with strict = TRUE, the error) for NaN, infinite and
# out-of-range distances; the numbers never change.

nan_why <- "NaN (no variation at all: every weighted column holds one value)"
inf_why <- "infinite (values so small or large that products leave the range of double)"
out_why <- "outside [0, 1] (negative weights)"
rounding_why <- paste("outside [0, 1] (the rounding of the sums in their literal order, for objects",
                      "equal to within rounding: rounded = TRUE gives the exact distance rounded once)")
missing_why <- function(where) {
  paste0("NaN (a missing value under the metric scale, the first at ", where,
         ': na = "omit" leaves such objects out)')
}

set.seed(0)
half <- matrix(rnorm(24), 8)
nearly_equal <- rbind(half, half + 1e-13 * matrix(rnorm(24), 8))

degenerate_calls <- list(
  list(quote(gdm(airquality)),
       paste0("11628 of 11628 distances are degenerate: 11628 ", missing_why('row 5, column "Ozone"'))),
  list(quote(gdm(airquality, threads = 0)),
       paste0("11628 of 11628 distances are degenerate: 11628 ", missing_why('row 5, column "Ozone"'))),
  list(quote(gdm(data.frame(a = c(1, 2, 3), b = c(1, 2, NA), c = c(NA, 1, 1), row.names = c("u", "v", "w")))),
       paste0("3 of 3 distances are degenerate: 3 ", missing_why('row "u", column "c"'))),
  list(quote(gdm(matrix(c(0, NA, 2, 3), 4))),
       paste0("6 of 6 distances are degenerate: 6 ", missing_why("row 2, column 1"))),
  list(quote(gdm(matrix(1, 3, 2), "ordinal")), paste("3 of 3 distances are degenerate: 3", nan_why)),
  list(quote(gdm(matrix(c(0, 1e-160, 2e-160), 3))), paste("3 of 3 distances are degenerate: 3", inf_why)),
  list(quote(suppressWarnings(gdm(matrix(c(0, 1, 3, 2, 0, 1), 3), weights = c(1, -1)), classes = "orvandel_negative_weights")),
       NULL),
  list(quote(gdm(nearly_equal)), NULL)
)

test_that("degenerate results warn on the user's call, and stop with strict = TRUE", {
  for (case in degenerate_calls) {
    label <- deparse(case[[1]])
    result <- withCallingHandlers(tryCatch(eval(case[[1]]), orvandel_degenerate = function(w) w))
    expect_s3_class(result, "warning")
    text <- conditionMessage(result)
    if (is.null(case[[2]])) {
      expect_match(text, "^[0-9]+ of [0-9]+ distances are degenerate: ", info = label)
    } else {
      expect_identical(text, case[[2]], info = label)
    }
    strict <- case[[1]]
    inner <- if (identical(strict[[1]], as.name("suppressWarnings"))) strict[[2]] else strict
    inner$strict <- TRUE
    error <- tryCatch(suppressWarnings(eval(inner), classes = "orvandel_negative_weights"),
                      error = function(e) e)
    expect_s3_class(error, "orvandel_degenerate")
    expect_identical(conditionMessage(error), text, info = label)
    expect_identical(conditionCall(error)[[1]], as.name("gdm"))
    # The numbers are the same either way.
    kept <- suppressWarnings(eval(case[[1]]))
    expect_true(is.numeric(kept) && inherits(kept, "dist"))
  }
  expect_match(conditionMessage(tryCatch(gdm(nearly_equal), warning = function(w) w)),
               paste0(gsub("([][()])", "\\\\\\1", rounding_why), "$"))
  # The mode the warning points to keeps them in [0, 1], and says nothing.
  expect_warning(rounded <- gdm(nearly_equal, rounded = TRUE, strict = TRUE), NA)
  expect_gte(min(rounded), 0)
})

test_that("negative weights name their cause, and warn on their own", {
  x <- data.frame(a = c(0, 1, 3, 2), b = c(2, 0, 1, 2))
  set.seed(1)
  y <- data.frame(a = rnorm(5), b = rnorm(5))
  for (w in list(c(-1, -1), c(1, -0.5), c(0, -2))) {
    first <- if (w[[1]] < 0) "a" else "b"
    warning <- tryCatch(suppressWarnings(gdm(x, weights = w), classes = "orvandel_degenerate"),
                        orvandel_negative_weights = function(w) w)
    consequence <- if (any(w > 0)) "a negative weight counts agreement in its column as distance" else
      "with no positive weight each distance d comes out as 1 - d, the nearest objects the farthest"
    expect_identical(conditionMessage(warning), paste0(
      sum(w < 0), ' of 2 weights negative (the first: column "', first, '", ', w[w < 0][[1]], "): ",
      consequence))
  }
  expect_warning(gdm(unname(as.matrix(x)), weights = c(0, -1)), "^1 of 2 weights negative \\(the first: column 2, -1\\)",
                 class = "orvandel_negative_weights")
  # Weights all negative mirror the distances: 1 - d, inside [0, 1].
  mirrored <- suppressWarnings(gdm(x, weights = c(-1, -1)))
  expect_equal(cells(mirrored), 1 - cells(gdm(x)), tolerance = 0)
  outside <- tryCatch(suppressWarnings(gdm(y, weights = c(1, -0.5)), classes = "orvandel_negative_weights"),
                      orvandel_degenerate = function(w) conditionMessage(w))
  expect_match(outside, paste0(gsub("([][()])", "\\\\\\1", out_why), "$"))
})

test_that("sound results say nothing", {
  expect_silent(gdm(USArrests, strict = TRUE))
  expect_silent(gdm(matrix(c(1, NA, 3, 4, 2, 1), 3), "ordinal", strict = TRUE))
  expect_silent(mismatch(data.frame(a = c(1, NA), b = c(NA, NA)), strict = TRUE))
  expect_silent(gdm(matrix(0, 1, 3), strict = TRUE))
  expect_silent(gdm(airquality, na = "omit", strict = TRUE))
})
