# A bad argument: stop() with the user's call, before anything is computed.
input_error <- function(call, ...) {
  stop(structure(class = c("orvandel_input_error", "error", "condition"),
                 list(message = paste0(...), call = call)))
}
