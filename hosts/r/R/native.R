# Every call into the library goes through here, once every argument has been
# checked: the routines validate nothing. The entries (src/init.c)
# take R's own vectors, doubles and integers as the R code made them, with NA
# and NaN as the missing values the library takes them for.
call_library <- function(routine, ...) .Call(routine, ...)
