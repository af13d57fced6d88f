# Threads for one call: 1 (the default) runs on R's own thread, 0 on every
# core this process may run on, any other count on that many (the threaded
# library, when the package's build compiled it in). The bits are the same.
max_threads <- 4096L

has_threads <- function() .Call(C_has_threads)

thread_count <- function(threads, call) {
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
      threads != trunc(threads) || threads < 0 || threads > max_threads) {
    input_error(call, "threads must be one whole number from 0 (every core) to ", max_threads)
  }
  if (threads != 1 && !has_threads()) {
    input_error(call, "threads other than 1 need the threaded library, which this build of the ",
                "package does not hold")
  }
  as.integer(threads)
}
