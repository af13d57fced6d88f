# The package and the command-line tool on one shared table: the same bits.
# ORVANDEL_CLI names the tool (scripts/test-r-package.sh sets it).
#
# The tool prints the shortest decimal that reads back to each double, and
# R's own decimal reader is not correctly rounded (it is one unit in the last
# place off for some 16- and 17-digit numerals), so the comparison is left to
# the tool's reader: a two-row table of R's values (17 digits, which the tool
# reads back exactly) and the tool's own numerals, whose mismatch is 0 only
# when every column holds one double twice.

cli <- Sys.getenv("ORVANDEL_CLI")

# Standard output only: the tool's warnings (a degenerate result) go to
# standard error, which is shown when the tool fails.
run_cli <- function(...) {
  errors <- tempfile()
  on.exit(unlink(errors))
  output <- suppressWarnings(system2(cli, c(...), stdout = TRUE, stderr = errors))
  status <- attr(output, "status")
  if (!is.null(status)) stop(paste(c(paste(cli, ...), readLines(errors)), collapse = "\n"))
  output
}

# The tool's n x n matrix as character cells, without its labels.
cli_matrix <- function(output) {
  rows <- strsplit(output[-1], ",", fixed = TRUE)
  do.call(rbind, lapply(rows, `[`, -1))
}

# TRUE when the R values and the tool's numerals are the same doubles.
same_as_cli <- function(r_values, cli_cells) {
  r_values <- as.vector(r_values)
  cli_cells <- as.vector(cli_cells)
  if (!identical(is.na(r_values), cli_cells == "NaN")) return(FALSE)
  keep <- !is.na(r_values)
  if (!any(keep)) return(TRUE)
  pair <- tempfile(fileext = ".csv")
  on.exit(unlink(pair))
  writeLines(c(paste(sprintf("%.17g", r_values[keep]), collapse = ","),
               paste(cli_cells[keep], collapse = ",")), pair)
  identical(cli_matrix(run_cli("mismatch", "--no-header", "--no-row-names", pair))[1, 2], "0")
}

shared_table <- function() {
  set.seed(11)
  data.frame(
    price = round(runif(14, 1, 50), 2),
    quality = sample(1:5, 14, replace = TRUE),
    service = c(sample(1:5, 12, replace = TRUE), NA, 3),
    delivery = round(rnorm(14, 3, 2), 3),
    row.names = paste0("product_", 1:14))
}

test_that("gdm(), mismatch() and dominance() give the tool's bits", {
  skip_if(cli == "", "ORVANDEL_CLI does not name the command-line tool")
  table <- shared_table()
  file <- tempfile(fileext = ".csv")
  on.exit(unlink(file))
  cells <- vapply(table, function(v) ifelse(is.na(v), "NA", sprintf("%.17g", v)), character(14))
  writeLines(c(paste(c("", names(table)), collapse = ","),
               paste(rownames(table), apply(cells, 1, paste, collapse = ","), sep = ",")), file)
  complete <- table[c("price", "quality", "delivery")]
  complete_file <- tempfile(fileext = ".csv")
  on.exit(unlink(complete_file), add = TRUE)
  write.csv(cbind(product = rownames(complete),
                  as.data.frame(lapply(complete, sprintf, fmt = "%.17g"))),
            complete_file, row.names = FALSE, quote = FALSE)

  # A first column under a named corner is a variable unless --row-names.
  metric_weights <- run_cli("gdm", "--scale", "metric", "--row-names", "--weights", "1,2,0.5",
                            complete_file)
  expect_true(same_as_cli(as.matrix(gdm(complete, "metric", weights = c(1, 2, 0.5))),
                          cli_matrix(metric_weights)))
  # A single NA: every metric distance NaN, in both.
  expect_true(same_as_cli(as.matrix(suppressWarnings(gdm(table, "metric"))),
                          cli_matrix(run_cli("gdm", "--scale", "metric", file))))
  ordinal <- cli_matrix(run_cli("gdm", "--scale", "ordinal", "--weights", "2,1,1,3", file))
  expect_true(same_as_cli(as.matrix(gdm(table, "ordinal", weights = c(2, 1, 1, 3))), ordinal))
  expect_true(same_as_cli(as.matrix(gdm(table, "nominal")),
                          cli_matrix(run_cli("gdm", "--scale", "nominal", file))))
  expect_true(same_as_cli(as.matrix(mismatch(table)), cli_matrix(run_cli("mismatch", file))))
  expect_true(same_as_cli(dominance(table$quality, table$service),
                          run_cli("dominance", "--x", "quality", "--y", "service", file)))
  expect_true(same_as_cli(dominance(table$quality, table$service, na.rm = TRUE),
                          run_cli("dominance", "--x", "quality", "--y", "service",
                                  "--drop-missing", file)))
  # A difference of one unit in the last place is seen.
  nudged <- as.matrix(gdm(table, "ordinal", weights = c(2, 1, 1, 3)))
  nudged[2, 1] <- nudged[2, 1] + nudged[2, 1] * 2^-53
  expect_false(same_as_cli(nudged, ordinal))
})
