# Evaluates expr with the package's binding `name` set to value, and puts
# the old one back.
with_package_value <- function(name, value, expr) {
  ns <- asNamespace("orvandel")
  old <- get(name, ns)
  unlockBinding(name, ns)
  assign(name, value, envir = ns)
  on.exit({
    assign(name, old, envir = ns)
    lockBinding(name, ns)
  })
  force(expr)
}

# A stand-in for the package's text bar that records the library's reports
# to the last call that showed one in log (an environment): draws, a list of
# c(done, total), and closed.
recording_bar <- function(log, on_draw = function(done, total) NULL) {
  log$draws <- list()
  log$closed <- FALSE
  function() {
    log$draws <- list()
    log$closed <- FALSE
    list(draw = function(done, total) {
           log$draws[[length(log$draws) + 1L]] <- c(done, total)
           on_draw(done, total)
         },
         close = function() log$closed <- TRUE)
  }
}
