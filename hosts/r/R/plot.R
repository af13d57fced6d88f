# Pictures of a distance matrix in base graphics: the matrix in cluster
# order with its dendrogram, the dendrogram alone, and a 2-D map. The order
# comes from hclust() of the distances themselves, never from re-clustering
# the matrix's rows as observations (what heatmap(as.matrix(d)) does).
# Cells that are not finite (NA, NaN, infinities) are drawn grey and enter
# the clustering and the map as the largest finite distance (1 when none
# is finite); each picture says how many there were.

# Optimal leaf ordering costs about n^3 steps; past this size hclust's own
# order is kept.
optimal_ordering_up_to <- 1000L
heatmap_rows_up_to <- 2000L
plot_methods <- c("average", "complete", "single", "mcquitty")
euclidean_methods <- c("ward.D", "ward.D2", "centroid", "median")
not_finite_colour <- "grey72"
line_colour <- "grey20"

# The square matrix of d, its labels, and its cells as hclust() and
# cmdscale() take them.
plot_matrix <- function(d, labels, call) {
  if (inherits(d, "dist")) {
    values <- as.matrix(d)
  } else if (is.matrix(d) && is.numeric(d)) {
    values <- d
    storage.mode(values) <- "double"
    if (nrow(values) != ncol(values)) {
      input_error(call, "d must be a \"dist\" object or a square distance matrix, not a ",
                  nrow(values), " x ", ncol(values), " matrix")
    }
    bad <- which(diag(values) != 0 | is.na(diag(values)))
    if (length(bad)) {
      input_error(call, "d's diagonal must be 0, as a distance matrix's is: d[", bad[1], ", ",
                  bad[1], "] = ", format(values[bad[1], bad[1]], digits = 17))
    }
    same <- values == t(values) | (is.na(values) & is.na(t(values)))
    if (!all(same, na.rm = FALSE) || anyNA(same)) {
      at <- which(!same | is.na(same), arr.ind = TRUE)[1, ]
      input_error(call, "d must be symmetric: d[", at[1], ", ", at[2], "] = ",
                  format(values[at[1], at[2]], digits = 17), " but d[", at[2], ", ", at[1], "] = ",
                  format(values[at[2], at[1]], digits = 17))
    }
  } else {
    input_error(call, "d must be a \"dist\" object (as gdm() and mismatch() return) or a square ",
                "numeric matrix, not ", paste(class(d), collapse = "/"))
  }
  n <- nrow(values)
  if (n < 2L) input_error(call, "d holds ", n, " object", if (n != 1L) "s", ": a picture needs at least 2")
  if (is.null(labels)) {
    labels <- rownames(values)
    if (is.null(labels)) labels <- as.character(seq_len(n))
  }
  labels <- as.character(labels)
  if (length(labels) != n) input_error(call, "labels: ", length(labels), " for ", n, " objects")
  dimnames(values) <- NULL
  off_diagonal <- row(values) != col(values)
  finite <- is.finite(values)
  not_finite <- sum(!finite & off_diagonal) %/% 2L
  fill <- if (any(finite & off_diagonal)) max(values[finite & off_diagonal]) else 1
  filled <- values
  filled[!finite] <- fill
  diag(filled) <- 0
  shown <- values
  shown[!finite] <- NA
  list(values = shown, filled = filled, labels = labels, n = n, not_finite = not_finite, fill = fill)
}

not_finite_note <- function(matrix) {
  if (matrix$not_finite == 0L) return(NULL)
  pairs <- matrix$n * (matrix$n - 1) / 2
  sprintf("%d of %s distances not finite (grey), taken as the largest, %s", matrix$not_finite,
          format(pairs, big.mark = ""), format(signif(matrix$fill, 4)))
}

plot_method <- function(method, call) {
  if (!is.character(method) || length(method) != 1L || is.na(method)) {
    input_error(call, "method must be one of ", paste(dQuote(plot_methods, FALSE), collapse = ", "))
  }
  if (method %in% euclidean_methods) {
    input_error(call, "method \"", method, "\" assumes Euclidean distances, and these need not be: use one of ",
                paste(dQuote(plot_methods, FALSE), collapse = ", "))
  }
  if (!method %in% plot_methods) {
    input_error(call, "method must be one of ", paste(dQuote(plot_methods, FALSE), collapse = ", "),
                ", not \"", method, "\"")
  }
  method
}

# hclust() of the distances, its leaves in optimal order when asked (NULL:
# when the matrix is small enough).
plot_tree <- function(matrix, method, optimal, call) {
  method <- plot_method(method, call)
  if (is.null(optimal)) optimal <- matrix$n <= optimal_ordering_up_to
  if (!is.logical(optimal) || length(optimal) != 1L || is.na(optimal)) {
    input_error(call, "optimal must be TRUE, FALSE or NULL")
  }
  tree <- stats::hclust(stats::as.dist(matrix$filled), method = method)
  if (optimal) tree <- optimal_leaf_order(tree, matrix$filled)
  tree$labels <- matrix$labels
  attr(tree, "optimal") <- optimal
  tree
}

# C[i, j] = min_k a[i, k] + b[k, j], looping over the smallest of the three
# sizes.
min_plus <- function(a, b) {
  p <- nrow(a)
  q <- ncol(a)
  r <- ncol(b)
  if (q <= p && q <= r) {
    result <- matrix(Inf, p, r)
    for (k in seq_len(q)) result <- pmin(result, outer(a[, k], b[k, ], "+"))
    return(result)
  }
  if (p <= r) {
    result <- matrix(0, p, r)
    for (i in seq_len(p)) {
      sums <- t(b + a[i, ])
      result[i, ] <- sums[cbind(seq_len(r), max.col(-sums, ties.method = "first"))]
    }
    return(result)
  }
  result <- matrix(0, p, r)
  for (j in seq_len(r)) {
    sums <- a + rep(b[, j], each = p)
    result[, j] <- sums[cbind(seq_len(p), max.col(-sums, ties.method = "first"))]
  }
  result
}

# The flips of the tree's merges that make the sum of the distances between
# neighbouring leaves smallest (Bar-Joseph, Gifford and Jaakkola's dynamic
# programme). cost[a, b] holds the least cost of ordering the leaves of the
# merge that first joins a and b from a to b: every pair of leaves has one
# such merge, so one n x n matrix holds them all.
optimal_leaf_order <- function(tree, distances) {
  merge <- tree$merge
  n <- nrow(merge) + 1L
  members <- vector("list", n - 1L)
  halves <- vector("list", n - 1L)
  leaves_of <- function(k) if (k < 0L) -k else members[[k]]
  # A side's two halves (a leaf: itself alone, which starts and ends it).
  split_of <- function(k) if (k < 0L) list(-k, -k) else halves[[k]]
  cost <- matrix(0, n, n)
  inner <- function(side, a) {
    # Where an ordering of the side that starts at a can end, and the cost.
    parts <- split_of(side)
    if (length(parts[[1]]) == 1L && side < 0L) return(list(ends = a, cost = matrix(0, length(a), 1L)))
    ends <- if (a[1] %in% parts[[1]]) parts[[2]] else parts[[1]]
    list(ends = ends, cost = cost[a, ends, drop = FALSE])
  }
  for (i in seq_len(n - 1L)) {
    left <- merge[i, 1]
    right <- merge[i, 2]
    halves[[i]] <- list(leaves_of(left), leaves_of(right))
    members[[i]] <- c(halves[[i]][[1]], halves[[i]][[2]])
    for (a_part in split_of(left)[if (left < 0L) 1L else 1:2]) {
      from_left <- inner(left, a_part)
      for (b_part in split_of(right)[if (right < 0L) 1L else 1:2]) {
        from_right <- inner(right, b_part)
        through <- min_plus(from_left$cost, distances[from_left$ends, from_right$ends, drop = FALSE])
        best <- min_plus(through, t(from_right$cost))
        cost[a_part, b_part] <- best
        cost[b_part, a_part] <- t(best)
      }
    }
  }
  # From the root down: the best ends, then at each merge the inner ends
  # that reach them.
  root <- n - 1L
  sides <- halves[[root]]
  block <- cost[sides[[1]], sides[[2]], drop = FALSE]
  at <- which(block == min(block), arr.ind = TRUE)[1, ]
  order <- integer(0)
  stack <- list(list(node = root, from = sides[[1]][at[1]], to = sides[[2]][at[2]]))
  while (length(stack)) {
    top <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    node <- top$node
    if (node < 0L) {
      order <- c(order, -node)
      next
    }
    left <- merge[node, 1]
    right <- merge[node, 2]
    from <- top$from
    to <- top$to
    if (!from %in% leaves_of(left)) {
      swap <- left
      left <- right
      right <- swap
    }
    from_left <- inner(left, from)
    from_right <- inner(right, to)
    total <- outer(as.vector(from_left$cost), as.vector(from_right$cost), "+") +
      distances[from_left$ends, from_right$ends, drop = FALSE]
    at <- which(total == min(total), arr.ind = TRUE)[1, ]
    # The right side's ordering runs from its inner end to `to`; the stack
    # takes the left side first.
    stack[[length(stack) + 1L]] <- list(node = right, from = from_right$ends[at[2]], to = to)
    stack[[length(stack) + 1L]] <- list(node = left, from = from, to = from_left$ends[at[1]])
  }
  tree$order <- order
  # Each merge's first child the one whose leaves come first, as hclust
  # leaves it, so that plot() and as.dendrogram() agree with the order.
  position <- integer(n)
  position[order] <- seq_len(n)
  first <- integer(n - 1L)
  for (i in seq_len(n - 1L)) {
    starts <- vapply(merge[i, ], function(k) if (k < 0L) position[-k] else first[k], integer(1))
    first[i] <- min(starts)
    if (starts[2] < starts[1]) merge[i, ] <- merge[i, 2:1]
  }
  tree$merge <- merge
  tree
}

# The dendrogram's lines, one U per merge from its two children (a merge at
# the mean position of its children), a leaf at its place in the order.
tree_lines <- function(tree) {
  n <- length(tree$order)
  leaf_at <- integer(n)
  leaf_at[tree$order] <- seq_len(n)
  position <- numeric(n - 1L)
  at <- function(k) if (k < 0L) leaf_at[-k] else position[k]
  high <- function(k) if (k < 0L) 0 else tree$height[k]
  lines <- matrix(0, n - 1L, 6L, dimnames = list(NULL, c("a", "b", "height", "height_a", "height_b", "mid")))
  for (i in seq_len(n - 1L)) {
    a <- tree$merge[i, 1]
    b <- tree$merge[i, 2]
    position[i] <- (at(a) + at(b)) / 2
    lines[i, ] <- c(at(a), at(b), tree$height[i], high(a), high(b), position[i])
  }
  lines
}

label_size <- function(space_inches) {
  points <- space_inches * 72
  if (points < 5.5) return(NULL)
  min(9, 0.8 * points) / graphics::par("ps")
}

viridis <- function(count) grDevices::hcl.colors(count, "viridis")

plot_heatmap <- function(d, method = "average", labels = NULL, optimal = NULL, max_rows = 2000L,
                         main = NULL, colours = viridis(256)) {
  call <- match.call()
  matrix <- plot_matrix(d, labels, call)
  if (!is.numeric(max_rows) || length(max_rows) != 1L || is.na(max_rows) || max_rows < 2 ||
      max_rows != round(max_rows)) {
    input_error(call, "max_rows must be a whole number of at least 2")
  }
  tree <- plot_tree(matrix, method, optimal, call)
  n <- matrix$n
  order <- tree$order
  step <- ceiling(n / max_rows)
  shown <- order[seq(1L, n, by = step)]
  rows <- length(shown)
  finite <- matrix$values[!is.na(matrix$values)]
  limits <- if (length(finite)) range(finite) else c(0, 1)
  if (limits[1] == limits[2]) limits <- limits + c(0, 1)
  heading <- c(main, sprintf("%d objects, %s linkage, %s", n, method,
                             if (isTRUE(attr(tree, "optimal"))) "optimal leaf order" else "leaf order"),
               if (step > 1) sprintf("drawn from 1 in %d of the %d objects in leaf order (%d rows)", step, n, rows),
               not_finite_note(matrix))
  texts <- matrix$labels[shown]

  old <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(old))
  graphics::plot.new()
  size <- graphics::par("din")
  above <- 0.19 * (length(heading) - 1) + 0.3 + 0.6
  cex <- label_size((size[2] - above - 1.4) / rows)
  room <- if (is.null(cex)) 0.3 else max(graphics::strwidth(texts, "inches", cex = cex)) + 0.12
  x0 <- 0.15
  y0 <- room + 0.1
  w <- size[1] - x0 - room - 0.1
  h <- size[2] - y0 - 0.1
  heat <- c(x0 + 0.17 * w, y0, 0.83 * w, h - above)
  page <- function(box) c(box[1] / size[1], (box[1] + box[3]) / size[1], box[2] / size[2], (box[2] + box[4]) / size[2])

  # The matrix: row 1 of the order at the top, its NA cells on grey.
  graphics::par(fig = page(heat), mar = c(0, 0, 0, 0), new = TRUE, xpd = NA)
  graphics::plot.window(xlim = c(0.5, rows + 0.5), ylim = c(0.5, rows + 0.5), xaxs = "i", yaxs = "i")
  graphics::rect(0.5, 0.5, rows + 0.5, rows + 0.5, col = not_finite_colour, border = NA)
  graphics::image(seq_len(rows), seq_len(rows), matrix$values[shown, rev(shown), drop = FALSE],
                  col = colours, zlim = limits, add = TRUE, useRaster = rows > 50)
  graphics::box(lwd = 0.5)
  if (!is.null(cex)) {
    graphics::axis(4, at = rev(seq_len(rows)), labels = texts, las = 2, tick = FALSE, line = -0.7,
                   cex.axis = cex)
    graphics::axis(1, at = seq_len(rows), labels = texts, las = 2, tick = FALSE, line = -0.7, cex.axis = cex)
  } else {
    graphics::mtext(sprintf("%s in leaf order (too many to label)",
                            if (step > 1) sprintf("%d of the %d objects", rows, n) else sprintf("%d objects", n)),
                    side = 1, line = 0.6, cex = 0.75)
  }
  region <- page(heat)

  # The dendrogram, leaf k of the whole order beside row k of the picture.
  graphics::par(fig = page(c(x0, y0, 0.17 * w - 0.04, heat[4])), new = TRUE)
  lines <- tree_lines(tree)
  row_of <- function(k) rows + 1 - ((k - 0.5) * rows / n + 0.5)
  top <- max(tree$height)
  graphics::plot.window(xlim = c(if (top > 0) top * 1.03 else 1, 0), ylim = c(0.5, rows + 0.5),
                        xaxs = "i", yaxs = "i")
  graphics::segments(lines[, "height_a"], row_of(lines[, "a"]), lines[, "height"], row_of(lines[, "a"]),
                     col = line_colour, lwd = 0.7)
  graphics::segments(lines[, "height"], row_of(lines[, "a"]), lines[, "height"], row_of(lines[, "b"]),
                     col = line_colour, lwd = 0.7)
  graphics::segments(lines[, "height"], row_of(lines[, "b"]), lines[, "height_b"], row_of(lines[, "b"]),
                     col = line_colour, lwd = 0.7)

  # The colour bar, labelled, with the grey of the cells that are not finite.
  bar <- c(heat[1] + 0.9, heat[2] + heat[4] + 0.32, min(3.2, heat[3] - 1.8), 0.14)
  graphics::par(fig = page(bar), new = TRUE)
  graphics::plot.window(xlim = limits, ylim = c(0, 1), xaxs = "i", yaxs = "i")
  breaks <- seq(limits[1], limits[2], length.out = length(colours) + 1L)
  graphics::rect(breaks[-length(breaks)], 0, breaks[-1], 1, col = colours, border = NA)
  graphics::box(lwd = 0.5)
  graphics::axis(3, cex.axis = 0.7, tcl = -0.25, mgp = c(3, 0.3, 0), lwd = 0.5)
  graphics::mtext("distance", side = 2, las = 1, line = 0.5, cex = 0.75)
  if (matrix$not_finite) {
    graphics::legend(limits[2], 0.5, legend = "not finite", fill = not_finite_colour, border = NA, bty = "n",
                     cex = 0.7, xjust = 0, yjust = 0.5, inset = 0)
  }
  graphics::par(fig = c(0, 1, 0, 1), new = TRUE)
  graphics::plot.window(c(0, size[1]), c(0, size[2]), xaxs = "i", yaxs = "i")
  graphics::text(heat[1] + heat[3] / 2, y0 + h, paste(heading, collapse = "\n"), adj = c(0.5, 1), cex = 0.85)
  invisible(structure(order, region = region))
}

plot_dendrogram <- function(d, method = "average", labels = NULL, optimal = NULL, main = NULL) {
  call <- match.call()
  matrix <- plot_matrix(d, labels, call)
  tree <- plot_tree(matrix, method, optimal, call)
  n <- matrix$n
  texts <- matrix$labels[tree$order]
  old <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(old))
  graphics::plot.new()
  size <- graphics::par("din")
  cex <- label_size((size[1] - 1.0) / n)
  room <- if (is.null(cex)) 0.3 else max(graphics::strwidth(texts, "inches", cex = cex)) + 0.1
  graphics::par(mai = c(room + 0.15, 0.8, 0.6, 0.2), new = TRUE, xpd = NA)
  top <- max(tree$height)
  graphics::plot.window(xlim = c(0.5 - 0.01 * n, n + 0.5 + 0.01 * n), ylim = c(0, if (top > 0) top * 1.04 else 1),
                        xaxs = "i", yaxs = "i")
  lines <- tree_lines(tree)
  graphics::segments(lines[, "a"], lines[, "height_a"], lines[, "a"], lines[, "height"], col = line_colour, lwd = 0.8)
  graphics::segments(lines[, "a"], lines[, "height"], lines[, "b"], lines[, "height"], col = line_colour, lwd = 0.8)
  graphics::segments(lines[, "b"], lines[, "height"], lines[, "b"], lines[, "height_b"], col = line_colour, lwd = 0.8)
  graphics::axis(2, las = 1, cex.axis = 0.7, lwd = 0.5)
  graphics::mtext(sprintf("%s linkage height (distance)", method), side = 2, line = 2.8, cex = 0.75)
  if (!is.null(cex)) {
    graphics::axis(1, at = seq_len(n), labels = texts, las = 2, tick = FALSE, line = -0.8, cex.axis = cex)
  } else {
    graphics::mtext(sprintf("%d objects in leaf order (too many to label)", n), side = 1, line = 0.6, cex = 0.75)
  }
  heading <- c(main, sprintf("%d objects, %s linkage, %s", n, method,
                             if (isTRUE(attr(tree, "optimal"))) "optimal leaf order" else "leaf order"),
               not_finite_note(matrix))
  graphics::title(main = paste(heading, collapse = "\n"), cex.main = 0.85, font.main = 1, line = 0.8)
  invisible(tree)
}

# The colours of the categories, those of matplotlib's "tab10".
category_colours <- c("#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
                      "#bcbd22", "#17becf")

# Classical scaling by cmdscale(): the two leading axes, the largest
# coordinate of each positive, and each eigenvalue's share of the sum of
# the absolute values of all of them (a distance that is not Euclidean has
# negative ones too), the sum of cmdscale's own measure of fit.
classical_scaling <- function(filled) {
  n <- nrow(filled)
  fit <- stats::cmdscale(filled, k = min(2L, n - 1L), eig = TRUE)
  points <- matrix(0, n, 2L)
  values <- c(fit$eig, 0, 0)[1:2]
  for (axis in seq_len(min(2L, ncol(fit$points)))) {
    if (values[axis] > 0) {
      v <- fit$points[, axis]
      points[, axis] <- if (v[which.max(abs(v))] < 0) -v else v
    }
  }
  total <- sum(abs(fit$eig))
  shares <- ifelse(values > 0 & total > 0, values / total, 0)
  list(points = points, shares = shares)
}

neighbour_index <- function(neighbors, n, call) {
  index <- if (is.list(neighbors) && !is.null(neighbors$index)) neighbors$index else neighbors
  if (!is.matrix(index) || nrow(index) != n || !is.numeric(index)) {
    input_error(call, "neighbors must be an n x k matrix of row numbers (", n, " rows), or a list with one as $index")
  }
  bad <- is.na(index) | index < 1 | index > n | index != round(index)
  if (any(bad)) input_error(call, "neighbors: ", index[bad][1], " is no row of d (rows 1 to ", n, ")")
  index
}

# Each object joined to its neighbours once, a pair (i, k) with i < k.
neighbour_pairs <- function(index) {
  n <- nrow(index)
  pairs <- cbind(rep(seq_len(n), ncol(index)), as.vector(index))
  pairs <- cbind(pmin(pairs[, 1], pairs[, 2]), pmax(pairs[, 1], pairs[, 2]))
  pairs <- unique(pairs[pairs[, 1] != pairs[, 2], , drop = FALSE])
  pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
}

plot_embedding <- function(d, col = NULL, labels = NULL, neighbors = NULL, main = NULL) {
  call <- match.call()
  matrix <- plot_matrix(d, labels, call)
  n <- matrix$n
  fit <- classical_scaling(matrix$filled)
  points <- fit$points
  index <- if (!is.null(neighbors)) neighbour_index(neighbors, n, call)
  legend_entries <- NULL
  if (is.null(col)) {
    fill <- rep(category_colours[1], n)
  } else {
    if (length(col) != n) input_error(call, "col: ", length(col), " values for ", n, " objects")
    if (is.numeric(col) && length(unique(col)) > 10) {
      ramp <- viridis(256)
      scaled <- (col - min(col, na.rm = TRUE)) / diff(range(col, na.rm = TRUE))
      fill <- ramp[1 + round(scaled * 255)]
      marks <- pretty(col, 4)
      marks <- marks[marks >= min(col, na.rm = TRUE) & marks <= max(col, na.rm = TRUE)]
      legend_entries <- list(labels = format(marks),
                             colours = ramp[1 + round((marks - min(col, na.rm = TRUE)) /
                                                        diff(range(col, na.rm = TRUE)) * 255)])
    } else {
      kinds <- if (is.factor(col)) levels(droplevels(col)) else sort(unique(as.character(col)))
      if (is.numeric(col)) kinds <- as.character(sort(unique(col)))
      which_kind <- match(as.character(col), kinds)
      fill <- category_colours[(which_kind - 1L) %% 10L + 1L]
      legend_entries <- list(labels = kinds, colours = category_colours[(seq_along(kinds) - 1L) %% 10L + 1L])
    }
  }
  old <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(old))
  graphics::par(mai = c(0.75, 0.8, 0.6, 1.9), mgp = c(2, 0.5, 0), tcl = -0.3, xpd = FALSE)
  heading <- c(main, sprintf("%d objects, classical scaling of the distances", n), not_finite_note(matrix))
  graphics::plot(points, type = "n", asp = 1, las = 1, cex.axis = 0.7,
                 xlab = sprintf("axis 1 (%.1f%% of the variance)", 100 * fit$shares[1]),
                 ylab = sprintf("axis 2 (%.1f%% of the variance)", 100 * fit$shares[2]), cex.lab = 0.75)
  graphics::title(main = paste(heading, collapse = "\n"), cex.main = 0.85, font.main = 1)
  if (!is.null(index)) {
    pairs <- neighbour_pairs(index)
    graphics::segments(points[pairs[, 1], 1], points[pairs[, 1], 2], points[pairs[, 2], 1], points[pairs[, 2], 2],
                       col = "grey60", lwd = 0.6)
  }
  graphics::points(points, pch = 21, bg = fill, col = "white", cex = 0.9, lwd = 0.4)
  if (n <= 60) graphics::text(points, matrix$labels, pos = 4, offset = 0.25, cex = 0.5, col = "grey25")
  usr <- graphics::par("usr")
  key <- c(if (!is.null(index)) sprintf("%d nearest neighbours", ncol(index)), legend_entries$labels)
  if (length(key)) {
    right <- graphics::grconvertX(graphics::grconvertX(usr[2], "user", "inches") + 0.1, "inches", "user")
    graphics::legend(right, usr[4], legend = key, xpd = NA, bty = "n", cex = 0.7, xjust = 0, yjust = 1,
                     pch = c(if (!is.null(index)) NA, rep(21, length(legend_entries$labels))),
                     pt.bg = c(if (!is.null(index)) NA, legend_entries$colours), col = c(if (!is.null(index)) "grey60",
                     rep("white", length(legend_entries$labels))), lty = c(if (!is.null(index)) 1,
                     rep(0, length(legend_entries$labels))), pt.cex = 1.1,
                     title = if (!is.null(legend_entries)) deparse1(substitute(col)) else NULL, title.adj = 0)
  }
  rownames(points) <- matrix$labels
  colnames(points) <- c("axis1", "axis2")
  invisible(structure(points, shares = fit$shares))
}
