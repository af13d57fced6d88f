# orvandel_info(): the version and the kernels the library chose.

test_that("orvandel_info() tells the version and a kernel set of the library's list", {
  info <- orvandel_info()
  expect_identical(names(info), c("version", "kernels"))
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
})
