orvandel_info <- function() {
  list(version = as.character(utils::packageVersion("orvandel")),
       kernels = call_library(C_kernel_set),
       threads = call_library(C_team_size, 0L))
}
