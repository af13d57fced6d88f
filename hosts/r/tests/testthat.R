library(testthat)
library(orvandel)

test_check("orvandel")
