# The library reports a call's progress to R's thread (at least every tenth
# of a second or so), which takes R's interrupts there (Ctrl-C, Esc) and,
# for a long call, draws a text bar on standard error. An interrupt stops
# the call within about that time: the library returns, and the call then
# signals R's interrupt with no result, the cells computed by then dropped.

# A call is long enough for the bar past about this many coefficient
# products (n * n * m), a few seconds of one core.
long_call <- 4e9

check_progress <- function(progress, call) {
  if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) {
    input_error(call, "progress must be TRUE or FALSE")
  }
}

with_bar <- function(progress, n, m) {
  progress && n >= 2L && as.double(n) * n * max(m, 1) >= long_call
}

# A bar drawn by draw(done, total), from the library's first report on, and
# closed by close(), which the call arranges on exit.
progress_bar <- function() {
  bar <- NULL
  list(draw = function(done, total) {
         if (is.null(bar)) bar <<- utils::txtProgressBar(min = 0, max = total, style = 3, file = stderr())
         utils::setTxtProgressBar(bar, done)
       },
       close = function() if (!is.null(bar)) close(bar))
}

# R's own interrupt, as Ctrl-C gives it: the handlers of class "interrupt"
# are called (tryCatch(interrupt = ) takes it), and otherwise the session
# goes back to its prompt (Rscript stops).
signal_interrupt <- function() {
  signalCondition(structure(class = c("interrupt", "condition"), list()))
  invokeRestart("abort")
}

# run(draw), a call of the library given draw as its progress function
# (NULL for none): with a bar drawn and closed when bar is TRUE, and an
# interrupt meanwhile (run's NULL) ending the call.
watched_call <- function(bar, run) {
  shown <- if (bar) progress_bar()
  if (!is.null(shown)) on.exit(shown$close())
  result <- run(shown$draw)
  if (is.null(result)) signal_interrupt()
  result
}

# The "dist" object of the measure ("gdm", "rounded", "mismatch") with its
# attributes, with a bar when bar is TRUE; an interrupt meanwhile ends the
# call.
distance_cells <- function(measure, table, code, w, threads, bar, attributes) {
  n <- as.double(table$n)
  check_memory(8 * n * (n - 1) / 2, paste("the dist of", format(n, scientific = FALSE), "rows"),
               attributes$call)
  watched_call(bar, function(draw) {
    call_library(C_distance_cells, measure, table$values, as.integer(table$n),
                 as.integer(table$m), as.integer(code), w, threads, draw, attributes)
  })
}
