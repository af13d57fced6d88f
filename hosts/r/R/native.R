# Every call into the library goes through here, once every argument has been
# checked: the routines validate nothing. NAOK = TRUE lets NA and NaN through
# as the missing values the library takes them for.
call_library <- function(routine, ...) .C(routine, ..., NAOK = TRUE)
