# The R package against its own .Call, for bench/limits.py (which runs it
# with the package installed in R_LIBS and reads its LIMIT lines):
#
#   Rscript bench/r_host.R time N THREADS     gdm() and mismatch() against the
#                                             bare .Call, best of interleaved runs
#   Rscript bench/r_host.R peak N WHAT        the peak resident memory of one call:
#                                             WHAT is gdm, mismatch or dist (a
#                                             process that only allocates the dist)
#
# Every timed call starts after a collection, so that none pays for freeing
# the one before it, and the collector's time during the call is left out
# on both sides: whether R collects inside the allocation of the result
# depends on the state its heap was left in, not on the call (the peak
# memory tells what the host allocates).
arguments <- commandArgs(trailingOnly = TRUE)
mode <- arguments[[1]]
n <- as.integer(arguments[[2]])
m <- 8L
suppressPackageStartupMessages(library(orvandel))
ns <- asNamespace("orvandel")

set.seed(1)
likert <- matrix(sample(1:5, n * m, replace = TRUE), n)
real <- matrix(rnorm(n * m), n)

limit <- function(section, case, value, unit, ceiling, ceiling_unit, target) {
  cat(paste("LIMIT", section, case, format(value, digits = 6), unit, format(ceiling, digits = 6),
            ceiling_unit, format(value / ceiling, digits = 4), target, sep = "\t"), "\n", sep = "")
}

gc.time(TRUE)
seconds <- function(f) {
  gc()
  collecting <- gc.time()[[3]]
  start <- Sys.time()
  f()
  as.double(Sys.time() - start, units = "secs") - (gc.time()[[3]] - collecting)
}

if (mode == "time") {
  threads <- as.integer(arguments[[3]])
  bare <- function(measure, x, code, w) {
    x <- x * 1
    function() .Call(ns$C_distance_cells, measure, x, n, m, code, w, threads, NULL, list())
  }
  cases <- list(
    list(sprintf("gdm ordinal (Likert) n=%d m=%d", n, m),
         function() gdm(likert, "ordinal", threads = threads, progress = FALSE),
         bare("gdm", likert, 2L, rep(1, m))),
    list(sprintf("gdm rounded metric n=%d m=%d", n, m),
         function() gdm(real, rounded = TRUE, threads = threads, progress = FALSE),
         bare("rounded", real, 1L, rep(1, m))),
    list(sprintf("mismatch n=%d m=%d", n, m),
         function() mismatch(likert, threads = threads, progress = FALSE),
         bare("mismatch", likert, 3L, NULL)))
  for (case in cases) {
    host <- call <- Inf
    for (k in 1:15) {
      call <- min(call, seconds(case[[3]]))
      host <- min(host, seconds(case[[2]]))
    }
    limit("R host", paste(case[[1]], "threads", threads), host, "s", call, "s .Call", "<= 1.15")
  }
} else if (mode == "peak") {
  what <- arguments[[3]]
  switch(what,
         dist = {
           d <- double(as.double(n) * (n - 1) / 2)
           stopifnot(length(d) > 0)
         },
         gdm = invisible(gdm(likert, "ordinal", progress = FALSE)),
         mismatch = invisible(mismatch(likert, progress = FALSE)))
  status <- readLines("/proc/self/status")
  peak <- as.double(sub("^VmHWM:[[:space:]]*([0-9]+) kB$", "\\1", grep("^VmHWM:", status, value = TRUE)))
  cat("PEAK\t", peak / 1024, "\n", sep = "")
}
