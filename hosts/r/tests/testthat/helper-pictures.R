# A BMP file of R's cairo bmp() device as a height x width x 3 array of
# numbers in [0, 1], the top row first (8-bit paletted or 24-bit files).
read_bmp <- function(path) {
  bytes <- readBin(path, "raw", file.size(path))
  int <- function(at, size) readBin(bytes[at + seq_len(size)], "integer", size = size, endian = "little")
  offset <- int(10, 4)
  width <- int(18, 4)
  height <- int(22, 4)
  bits <- int(28, 2)
  stride <- 4 * ceiling(width * bits / 32)
  rows <- matrix(as.integer(bytes[offset + seq_len(stride * abs(height))]), nrow = stride)
  if (bits == 8) {
    palette <- matrix(as.integer(bytes[54 + seq_len(4 * 256)]), nrow = 4)
    index <- rows[seq_len(width), , drop = FALSE] + 1L
    channels <- lapply(3:1, function(k) matrix(palette[k, index], width))
  } else {
    stopifnot(bits == 24 || bits == 32)
    step <- bits / 8
    channels <- lapply(3:1, function(k) rows[(seq_len(width) - 1L) * step + k, , drop = FALSE])
  }
  picture <- array(0, c(abs(height), width, 3))
  for (k in 1:3) {
    pixels <- t(channels[[k]])
    picture[, , k] <- if (height > 0) pixels[rev(seq_len(height)), , drop = FALSE] else pixels
  }
  picture / 255
}

# Draws into a BMP file of this size and reads it back, with what the
# drawing returned.
rendered <- function(draw, width = 640, height = 600) {
  path <- tempfile(fileext = ".bmp")
  on.exit(unlink(path))
  grDevices::bmp(path, width, height, res = 80, type = "cairo")
  value <- tryCatch(draw(), finally = grDevices::dev.off())
  list(picture = read_bmp(path), value = value)
}

# The mean colour of the middle of each cell of the drawn matrix.
matrix_cells <- function(drawn, rows) {
  region <- attr(drawn$value, "region")
  picture <- drawn$picture
  width <- dim(picture)[2]
  height <- dim(picture)[1]
  x <- region[1:2] * width
  y <- (1 - region[4:3]) * height  # from the top
  cells <- array(0, c(rows, rows, 3))
  for (r in seq_len(rows)) {
    for (c in seq_len(rows)) {
      ys <- floor(y[1] + (r - 0.7) * diff(y) / rows):ceiling(y[1] + (r - 0.3) * diff(y) / rows)
      xs <- floor(x[1] + (c - 0.7) * diff(x) / rows):ceiling(x[1] + (c - 0.3) * diff(x) / rows)
      for (k in 1:3) cells[r, c, k] <- mean(picture[ys, xs, k])
    }
  }
  cells
}

darkness <- function(cells) 1 - (0.299 * cells[, , 1] + 0.587 * cells[, , 2] + 0.114 * cells[, , 3])

# Three groups of points far apart, rows shuffled, and each row's group.
planted <- function() {
  set.seed(7)
  sizes <- c(12, 9, 15)
  groups <- rep(1:3, sizes)
  centres <- rbind(c(0, 0, 0), c(9, 1, -4), c(-3, 8, 6))
  x <- centres[groups, ] + matrix(rnorm(length(groups) * 3, sd = 0.8), ncol = 3)
  shuffle <- sample(length(groups))
  x <- x[shuffle, ]
  rownames(x) <- paste0("r", seq_along(groups))
  list(d = gdm(x, "metric"), groups = groups[shuffle])
}

path_cost <- function(order, m) sum(m[cbind(order[-length(order)], order[-1])])

# Every leaf order of the tree that flips of its merges reach.
all_flips <- function(tree) {
  orders <- vector("list", nrow(tree$merge))
  for (i in seq_len(nrow(tree$merge))) {
    sides <- lapply(tree$merge[i, ], function(k) if (k < 0) list(-k) else orders[[k]])
    orders[[i]] <- list()
    for (a in sides[[1]]) for (b in sides[[2]]) orders[[i]] <- c(orders[[i]], list(c(a, b), c(b, a)))
  }
  orders[[length(orders)]]
}
