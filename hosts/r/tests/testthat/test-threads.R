# threads = 0 or a count runs the threaded library compiled into the
# package: the same bits as one thread. A build without it (the package's
# Makevars did not take its sources) skips these.

has_threads <- get("has_threads", asNamespace("orvandel"))

test_that("every thread count gives the bits of one thread", {
  skip_if_not(has_threads(), "this build of the package holds no threaded library")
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

test_that("a call shown with its bar computes in bands with the bits of one call", {
  skip_if_not(has_threads(), "this build of the package holds no threaded library")
  ns <- asNamespace("orvandel")
  old <- get("long_call", ns)
  unlockBinding("long_call", ns)
  assign("long_call", 0, envir = ns)
  on.exit({
    assign("long_call", old, envir = ns)
    lockBinding("long_call", ns)
  })
  set.seed(9)
  x <- matrix(rnorm(230 * 3), 230)
  levels <- matrix(sample(1:4, 190 * 3, replace = TRUE), 190)
  bar <- capture.output(
    shown <- list(gdm(x, weights = c(1, 2, 0.5), progress = TRUE),
                  gdm(levels, "ordinal", progress = TRUE), mismatch(levels, progress = TRUE)),
    type = "message")
  expect_same_bits(cells(shown[[1]]), cells(gdm(x, weights = c(1, 2, 0.5), progress = FALSE)))
  expect_same_bits(cells(shown[[2]]), cells(gdm(levels, "ordinal", progress = FALSE)))
  expect_same_bits(cells(shown[[3]]), cells(mismatch(levels, progress = FALSE)))
  expect_match(paste(bar, collapse = "\n"), "100%")
  expect_error(gdm(x, progress = NA), "progress must be TRUE or FALSE", class = "orvandel_input_error")
})

test_that("band edges cover every row once", {
  band_edges <- get("band_edges", asNamespace("orvandel"))
  for (n in c(2, 3, 10, 101, 46340)) {
    edges <- band_edges(n, 100L)
    expect_identical(c(edges[[1]], edges[[length(edges)]]), c(0, n))
    expect_true(all(diff(edges) > 0))
  }
})

test_that("large tables take the condensed entries, with the same bits", {
  skip_if_not(has_threads(), "this build of the package holds no threaded library")
  ns <- asNamespace("orvandel")
  old <- get("condensed_from", ns)
  unlockBinding("condensed_from", ns)
  assign("condensed_from", 0, envir = ns)
  on.exit({
    assign("condensed_from", old, envir = ns)
    lockBinding("condensed_from", ns)
  })
  set.seed(10)
  x <- matrix(rnorm(140 * 3), 140)
  levels <- matrix(sample(1:4, 120 * 3, replace = TRUE), 120)
  assign("condensed_from", Inf, envir = ns)
  expected <- list(gdm(x, weights = c(1, 0.5, 2)), gdm(levels, "ordinal"), gdm(levels, "nominal"),
                   mismatch(levels))
  assign("condensed_from", 0, envir = ns)
  for (threads in c(1L, 3L, 0L)) {
    lean <- list(gdm(x, weights = c(1, 0.5, 2), threads = threads), gdm(levels, "ordinal", threads = threads),
                 gdm(levels, "nominal", threads = threads), mismatch(levels, threads = threads))
    for (k in seq_along(lean)) expect_same_bits(cells(lean[[k]]), cells(expected[[k]]))
  }
})

test_that("an interrupt stops a call shown with its bar between bands, and it returns nothing", {
  skip_if_not(has_threads(), "this build of the package holds no threaded library")
  ns <- asNamespace("orvandel")
  old <- get("long_call", ns)
  unlockBinding("long_call", ns)
  assign("long_call", 0, envir = ns)
  counter <- new.env()
  counter$bands <- 0L
  # The first band sends the process a real SIGINT.
  suppressMessages(trace("call_library", where = ns, print = FALSE, tracer = bquote({
    if (identical(routine, C_gdm_band)) {
      counter <- .(counter)
      counter$bands <- counter$bands + 1L
      if (counter$bands == 1L) tools::pskill(Sys.getpid(), tools::SIGINT)
    }
  })))
  on.exit({
    suppressMessages(untrace("call_library", where = ns))
    assign("long_call", old, envir = ns)
    lockBinding("long_call", ns)
  })
  set.seed(11)
  x <- matrix(rnorm(400 * 2), 400)
  result <- "returned"
  outcome <- tryCatch({
    capture.output(result <- gdm(x, progress = TRUE), type = "message")
    "finished"
  }, interrupt = function(e) "interrupted")
  expect_identical(outcome, "interrupted")
  expect_identical(result, "returned")
  expect_lt(counter$bands, length(get("band_edges", ns)(400, 100L)) - 1L)
})
