# Positions in the table are formed from 32-bit signed counts, so n * m must
# stay within this (the results are sized in 64 bits).
int_max <- 2147483647

check_product <- function(a, b, what, call) {
  product <- as.double(a) * as.double(b)
  if (product > int_max) {
    input_error(call, what, ": ", format(a, scientific = FALSE), " x ",
                format(b, scientific = FALSE), " = ", format(product, scientific = FALSE),
                ", past the library's limit of 2147483647")
  }
}

# The kernel grants an allocation past the memory it has and finds the
# pages short only as they are written, when it kills R: a result past the
# memory available and the free swap (/proc/meminfo) is refused first. NA
# where the system does not say.
available_memory <- function() {
  if (!file.exists("/proc/meminfo")) return(NA_real_)
  lines <- readLines("/proc/meminfo", warn = FALSE)
  field <- function(name) {
    line <- grep(paste0("^", name, ":"), lines, value = TRUE)
    if (length(line) != 1L) return(NA_real_)
    as.double(strsplit(trimws(sub("^[^:]*:", "", line)), " +")[[1L]][[1L]]) * 1024
  }
  swap <- field("SwapFree")
  field("MemAvailable") + if (is.na(swap)) 0 else swap
}

# Below 64 MiB a result is not worth the reading (as long as a small call).
check_memory <- function(bytes, what, call) {
  if (bytes < 64 * 2^20) return(invisible(NULL))
  have <- available_memory()
  if (!is.na(have) && bytes > have) {
    stop(simpleError(sprintf("orvandel: %s needs %.1f GiB, and this machine has %.1f GiB of memory available",
                             what, bytes / 2^30, have / 2^30), call))
  }
}
