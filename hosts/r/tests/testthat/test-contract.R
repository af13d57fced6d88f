# The shared cases of tests/contract/cases.json through the package, and its
# message texts held to the shared ones.

test_that("the shared cases come out as the contract says", {
  dir <- contract_dir()
  skip_if(is.null(dir), "no tests/contract")
  skip_if_not_installed("jsonlite")
  cases <- jsonlite::fromJSON(file.path(dir, "cases.json"), simplifyVector = FALSE,
                              bigint_as_char = TRUE)$cases
  for (case in cases) {
    if (!("r" %in% unlist(case$hosts))) next
    if (contract_needs_bit64(case) && !requireNamespace("bit64", quietly = TRUE)) next
    label <- case$name
    expect <- case$expect
    if (!is.null(expect$error)) {
      error <- tryCatch(suppressWarnings(contract_run(case)), error = function(e) e)
      expect_s3_class(error, "error")
      expect_true(grepl(expect$error, conditionMessage(error), fixed = TRUE),
                  info = paste(label, conditionMessage(error), sep = ": "))
      next
    }
    warned <- character(0)
    result <- withCallingHandlers(contract_run(case), warning = function(w) {
      warned <<- c(warned, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
    expected <- gsub("{na_omit}", get("na_omit_text", asNamespace("orvandel")), as.character(unlist(expect$warnings)), fixed = TRUE)
    expected <- gsub("{rounded}", get("rounded_text", asNamespace("orvandel")), expected, fixed = TRUE)
    expect_identical(warned, expected, info = label)
    if (case$measure %in% c("dominance", "coefficient")) {
      expect_identical(result, expect$result, info = label)
      next
    }
    if (case$measure == "neighbors") {
      lists <- contract_lists(expect$neighbors)
      labels <- rownames(result$index)
      expect_identical(unname(matrix(labels[result$index], nrow(result$index))), lists$neighbors,
                       info = label)
      expect_true(same_bits(unname(result$distance), lists$distances), info = label)
      expect_identical(result$method, expect$method, info = label)
      expect_identical(rownames(result$index), as.character(unlist(expect$labels)), info = label)
      omitted <- as.character(unlist(expect$omitted))
      if (length(omitted) == 0L) {
        expect_null(attr(result, "na.action"), info = label)
      } else {
        expect_identical(names(attr(result, "na.action")), omitted, info = label)
      }
      next
    }
    expect_true(same_bits(unname(as.matrix(result)), contract_matrix(expect$result)), info = label)
    expect_identical(attr(result, "Labels"), as.character(unlist(expect$labels)), info = label)
    # As na.omit() records them: nothing at all when no row was dropped.
    omitted <- as.character(unlist(expect$omitted))
    if (length(omitted) == 0L) {
      expect_null(attr(result, "na.action"), info = label)
    } else {
      expect_identical(names(attr(result, "na.action")), omitted, info = label)
    }
  }
})

test_that("the messages are the shared ones", {
  dir <- contract_dir()
  skip_if(is.null(dir), "no tests/contract")
  skip_if_not_installed("jsonlite")
  shared <- jsonlite::fromJSON(file.path(dir, "messages.json"), simplifyVector = FALSE)
  expect_identical(get("message_texts", asNamespace("orvandel")), shared)
})
