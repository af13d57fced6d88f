# Threads for one call: 1 (the default) runs on R's own thread, 0 on one
# thread per core this process may run on, any other count on that many
# (the threaded library's team, compiled into the package). The bits are
# the same.
max_threads <- 4096L

thread_count <- function(threads, call) {
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
      threads != trunc(threads) || threads < 0 || threads > max_threads) {
    input_error(call, "threads must be one whole number from 0 (every core) to ", max_threads)
  }
  as.integer(threads)
}
