orvandel_info <- function() {
  list(version = as.character(utils::packageVersion("orvandel")),
       kernels = call_library(C_kernel_set))
}
