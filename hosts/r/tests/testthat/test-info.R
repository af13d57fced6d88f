# orvandel_info(): the version and the kernels the library chose.

test_that("orvandel_info() tells the version, a kernel set of the library's list and the threads", {
  info <- orvandel_info()
  expect_identical(names(info), c("version", "kernels", "threads"))
  expect_identical(info$version, as.character(packageVersion("orvandel")))
  # The library's one list of vector sets, where the repository is at hand.
  list_file <- Filter(file.exists, c("../../../../src/kernels/isa_list.h", "../../src/library/src/kernels/isa_list.h"))
  sets <- if (length(list_file)) {
    sub("^ *X\\(([a-z0-9_]+),.*", "\\1", grep("^ *X\\(", readLines(list_file[[1]]), value = TRUE))
  }
  expect_length(info$kernels, 1L)
  expect_match(info$kernels, "^[a-z0-9_]+$")
  if (!is.null(sets)) expect_true(info$kernels %in% c("scalar", sets), info = info$kernels)
  if (R.version$arch %in% c("x86_64", "i386", "i686")) expect_false(identical(info$kernels, "scalar"))
  expect_true(is.integer(info$threads) && length(info$threads) == 1L && info$threads >= 1L)
  # As many as the processor affinity allows, where Linux tells it.
  if (file.exists("/proc/self/status")) {
    allowed <- grep("^Cpus_allowed_list:", readLines("/proc/self/status"), value = TRUE)
    ranges <- strsplit(strsplit(sub("^Cpus_allowed_list:[[:space:]]*", "", allowed), ",")[[1]], "-")
    cores <- sum(vapply(ranges, function(r) diff(as.integer(c(r, r)[1:2])) + 1L, 0L))
    expect_identical(info$threads, as.integer(cores))
  }
})
