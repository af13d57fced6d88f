# An interrupt (Ctrl-C, SIGINT) during a call into the library stops it
# within about a tenth of a second: the library returns, and the call
# signals R's interrupt with no result.

# Calls of a second or more (many seconds on one thread), so that the
# library reports several times before it is done.
set.seed(11)
slow_table <- matrix(rnorm(3000 * 40), 3000)
slow_rounded <- matrix(rnorm(4000 * 100), 4000)
slow_levels <- matrix(sample(1:50, 4000 * 500, replace = TRUE), 4000)
slow_calls <- list(
  list("gdm, one thread", function(...) gdm(slow_table, ...)),
  list("gdm, every core", function(...) gdm(slow_table, threads = 0, ...)),
  list("rounded", function(...) gdm(slow_rounded, rounded = TRUE, ...)),
  list("mismatch", function(...) mismatch(slow_levels, ...)),
  list("neighbors", function(...) neighbors(slow_rounded, k = 10, threads = 1, ...)))

test_that("an interrupt stops the library part way, and the call returns nothing", {
  skip_on_os("windows")
  log <- new.env()
  # The bar's first drawing sends the process a real SIGINT.
  interrupt_at_first <- function(done, total) {
    if (length(log$draws) == 1L) tools::pskill(Sys.getpid(), tools::SIGINT)
  }
  with_package_value("long_call", 0, with_package_value("progress_bar", recording_bar(log, interrupt_at_first), {
    for (case in slow_calls) {
      result <- "returned"
      outcome <- tryCatch({
        result <- case[[2]](progress = TRUE)
        "finished"
      }, interrupt = function(e) "interrupted")
      expect_identical(outcome, "interrupted", info = case[[1]])
      expect_identical(result, "returned", info = case[[1]])
      draws <- do.call(rbind, log$draws)
      expect_lt(max(draws[, 1]), draws[1, 2], label = paste(case[[1]], ": the cells done"))
      expect_true(log$closed, info = case[[1]])
    }
  }))
})

# An Rscript stopped by a signal from outside, as a user's Ctrl-C: with the
# bar, the signal is sent once the bar shows (the library is running); without
# it, a second after the call starts. The call would take minutes; the
# script must be gone long before. It stops as R stops on an interrupt
# (status 1), with no result.
test_that("an Rscript interrupted in a long call ends at once", {
  skip_on_os("windows")
  rscript <- file.path(R.home("bin"), "Rscript")
  for (progress in c(TRUE, FALSE)) {
    dir <- tempfile("interrupted")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE), add = TRUE)
    files <- file.path(dir, c("script.R", "pid", "out", "err", "status"))
    names(files) <- c("script", "pid", "out", "err", "status")
    writeLines(c(
      "library(orvandel)",
      sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(files[["pid"]])),
      "set.seed(1)",
      "x <- matrix(rnorm(4000 * 250), 4000)",
      "cat('calling\\n')",
      sprintf("d <- gdm(x, progress = %s)", progress),
      "cat('returned\\n')"), files[["script"]])
    libraries <- paste(.libPaths(), collapse = .Platform$path.sep)
    system(sprintf("(R_LIBS=%s %s %s >%s 2>%s; echo $? >%s) &", shQuote(libraries), shQuote(rscript),
                   shQuote(files[["script"]]), shQuote(files[["out"]]), shQuote(files[["err"]]),
                   shQuote(files[["status"]])))
    # Polls a file until ready(text) holds, for at most about a minute.
    wait_for <- function(file, ready) {
      for (k in 1:600) {
        text <- if (file.exists(file)) paste(readLines(file, warn = FALSE), collapse = "\n") else ""
        if (ready(text)) return(TRUE)
        Sys.sleep(0.1)
      }
      FALSE
    }
    started <- if (progress) {
      wait_for(files[["err"]], function(text) grepl("|", text, fixed = TRUE))
    } else {
      wait_for(files[["out"]], function(text) grepl("calling", text))
    }
    if (!progress) Sys.sleep(1)
    pid <- if (file.exists(files[["pid"]])) as.integer(readLines(files[["pid"]]))
    if (!started || length(pid) != 1L) {
      if (length(pid) == 1L) tools::pskill(pid, tools::SIGKILL)
      fail(paste("progress =", progress, ": the script never reached its call:",
                 paste(readLines(files[["err"]], warn = FALSE), collapse = "\n")))
      next
    }
    tools::pskill(pid, tools::SIGINT)
    if (!wait_for(files[["status"]], nzchar)) {
      tools::pskill(pid, tools::SIGKILL)
      wait_for(files[["status"]], nzchar)
      fail(paste("progress =", progress, ": still running a minute after the interrupt"))
      next
    }
    expect_identical(readLines(files[["status"]]), "1")
    expect_identical(readLines(files[["out"]]), "calling")
    if (progress) expect_false(grepl("100%", paste(readLines(files[["err"]], warn = FALSE), collapse = "\n")))
  }
})
