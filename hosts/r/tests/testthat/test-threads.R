# threads = 0 or a count runs the threaded library's team: the same bits as
# one thread.

test_that("every thread count gives the bits of one thread", {
  set.seed(5)
  tables <- list(
    list(matrix(rnorm(400 * 3), 400), "metric", c(1, 2, 0.5)),
    list(matrix(sample(1:5, 300 * 4, replace = TRUE), 300), "ordinal", c(2, 1, 1, 3)),
    list(matrix(c(rnorm(200), NA, rnorm(199)), 200), "ordinal", NULL),
    list(data.frame(a = sample(letters[1:3], 150, TRUE), b = sample(c("u", NA), 150, TRUE)),
         "nominal", NULL))
  for (case in tables) {
    one <- suppressWarnings(gdm(case[[1]], case[[2]], weights = case[[3]]))
    for (threads in c(0L, 2L, 7L)) {
      expect_same_bits(cells(suppressWarnings(gdm(case[[1]], case[[2]], weights = case[[3]],
                                                  threads = threads))), cells(one))
      expect_same_bits(cells(mismatch(case[[1]], threads = threads)), cells(mismatch(case[[1]])))
    }
  }
})

test_that("threads must be a whole number from 0", {
  for (bad in list(-1, 1.5, NA, "2", c(1, 2), 4097)) {
    expect_error(gdm(matrix(1:4, 2), threads = bad), "threads must be one whole number from 0",
                 class = "orvandel_input_error")
  }
})

# The calls of the progress tests: each with the bits it must give.
set.seed(9)
metric_table <- matrix(rnorm(230 * 3), 230)
level_table <- matrix(sample(1:4, 190 * 3, replace = TRUE), 190)
progress_calls <- list(
  gdm = function(...) gdm(metric_table, weights = c(1, 2, 0.5), ...),
  ordinal = function(...) gdm(level_table, "ordinal", ...),
  rounded = function(...) gdm(metric_table, rounded = TRUE, ...),
  mismatch = function(...) mismatch(level_table, ...))

test_that("a long call draws its bar from the library's reports, with the same bits", {
  with_package_value("long_call", 0, {
    for (name in names(progress_calls)) {
      run <- progress_calls[[name]]
      for (threads in c(1L, 3L)) {
        bar <- capture.output(shown <- run(threads = threads, progress = TRUE), type = "message")
        expect_same_bits(cells(shown), cells(run(progress = FALSE)))
        expect_match(paste(bar, collapse = "\n"), "=| 100%", fixed = TRUE, info = name)
      }
    }
  })
  expect_error(gdm(metric_table, progress = NA), "progress must be TRUE or FALSE",
               class = "orvandel_input_error")
})

test_that("the bar is told every cell done, in order, and closed", {
  log <- new.env()
  with_package_value("long_call", 0, with_package_value("progress_bar", recording_bar(log), {
    for (name in names(progress_calls)) {
      for (threads in c(1L, 0L)) {
        d <- progress_calls[[name]](threads = threads, progress = TRUE)
        draws <- do.call(rbind, log$draws)
        pairs <- length(d)
        expect_true(all(draws[, 2] == pairs), info = name)
        expect_true(all(diff(draws[, 1]) >= 0), info = name)
        expect_identical(draws[nrow(draws), 1], as.double(pairs), info = name)
        expect_true(log$closed, info = name)
      }
    }
  }))
  # A short call, or progress = FALSE, draws nothing.
  with_package_value("progress_bar", recording_bar(log), {
    gdm(metric_table, progress = TRUE)
    mismatch(level_table, progress = TRUE)
    expect_length(log$draws, 0L)
  })
  with_package_value("long_call", 0, with_package_value("progress_bar", recording_bar(log), {
    gdm(metric_table, progress = FALSE)
    expect_length(log$draws, 0L)
  }))
})
