# The pictures rendered by the cairo devices: the order, the pixels, the
# errors.

test_that("planted groups stay together and show as dark blocks on the diagonal", {
  p <- planted()
  drawn <- rendered(function() plot_heatmap(p$d))
  order <- as.vector(drawn$value)
  expect_identical(sort(order), seq_along(p$groups))
  expect_identical(sort(rle(p$groups[order])$values), 1:3)
  cells <- darkness(matrix_cells(drawn, length(order)))
  same <- outer(p$groups[order], p$groups[order], "==")
  expect_gt(mean(cells[same]) - mean(cells[!same]), 0.3)
})

test_that("the order is hclust's for the same linkage, or its best flip", {
  p <- planted()
  m <- as.matrix(p$d)
  for (method in c("average", "complete", "single", "mcquitty")) {
    own <- hclust(p$d, method)
    png(tempfile(fileext = ".png"))
    kept <- plot_heatmap(p$d, method, optimal = FALSE)
    tree <- plot_dendrogram(p$d, method, optimal = FALSE)
    dev.off()
    expect_identical(as.vector(kept), own$order)
    expect_identical(tree$order, own$order)
    expect_identical(tree$merge, own$merge)
  }
  # Small trees: the optimal order is the best of every flip of the tree.
  set.seed(3)
  for (trial in 1:12) {
    n <- sample(3:9, 1)
    d <- dist(matrix(rnorm(3 * n), n))
    m <- as.matrix(d)
    for (method in c("average", "single", "complete")) {
      flips <- all_flips(hclust(d, method))
      png(tempfile(fileext = ".png"))
      tree <- plot_dendrogram(d, method, optimal = TRUE)
      dev.off()
      expect_true(any(vapply(flips, identical, logical(1), as.integer(tree$order))))
      expect_equal(path_cost(tree$order, m), min(vapply(flips, path_cost, numeric(1), m = m)))
      # The merges turned as drawn: each first child's leaves come first.
      expect_identical(order.dendrogram(as.dendrogram(tree)), tree$order)
    }
  }
  # By default the best flip, up to its size.
  png(tempfile(fileext = ".png"))
  expect_identical(as.vector(plot_heatmap(p$d)), plot_dendrogram(p$d, optimal = TRUE)$order)
  dev.off()
})

test_that("a dist object and its square matrix give the same picture", {
  p <- planted()
  from_dist <- rendered(function() plot_heatmap(p$d))
  from_matrix <- rendered(function() plot_heatmap(as.matrix(p$d)))
  expect_identical(from_matrix$value, from_dist$value)
  expect_identical(from_matrix$picture, from_dist$picture)
})

test_that("labels are written beside the rows when they fit, not otherwise", {
  p <- planted()
  strip <- function(drawn) {
    region <- attr(drawn$value, "region")
    width <- dim(drawn$picture)[2]
    height <- dim(drawn$picture)[1]
    columns <- ceiling(region[2] * width + 3):width
    rows <- floor((1 - region[4]) * height):ceiling((1 - region[3]) * height)
    mean(drawn$picture[rows, columns, ] < 0.5)
  }
  labelled <- rendered(function() plot_heatmap(p$d))
  unlabelled <- rendered(function() plot_heatmap(p$d, labels = rep("", length(p$groups))))
  expect_gt(strip(labelled), 0.01)
  expect_identical(strip(unlabelled), 0)
  many <- dist(matrix(rnorm(800), 400))
  expect_identical(strip(rendered(function() plot_heatmap(many, optimal = FALSE))), 0)
})

test_that("cells that are not finite are grey and count as the largest distance", {
  p <- planted()
  m <- as.matrix(p$d)
  largest <- max(m)
  m[3, 17] <- m[17, 3] <- NaN
  m[5, 8] <- m[8, 5] <- Inf
  filled <- m
  filled[!is.finite(m)] <- largest
  drawn <- rendered(function() plot_heatmap(m, optimal = FALSE))
  order <- as.vector(drawn$value)
  expect_identical(order, hclust(as.dist(filled), "average")$order)
  cells <- matrix_cells(drawn, length(order))
  grey <- as.vector(col2rgb(orvandel:::not_finite_colour)) / 255
  at <- match(seq_along(order), order)
  for (pair in list(c(3, 17), c(17, 3), c(5, 8), c(8, 5))) {
    expect_equal(cells[at[pair[1]], at[pair[2]], ], grey, tolerance = 0.02)
  }
  png(tempfile(fileext = ".png"))
  tree <- plot_dendrogram(as.dist(m))
  expected <- plot_dendrogram(as.dist(filled))
  dev.off()
  expect_identical(tree$order, expected$order)
  expect_match(orvandel:::not_finite_note(orvandel:::plot_matrix(m, NULL, NULL)),
               "2 of 630 distances not finite (grey), taken as the largest", fixed = TRUE)
})

test_that("a large matrix is drawn from every k-th object of the leaf order", {
  set.seed(5)
  d <- dist(matrix(rnorm(242), 121))
  drawn <- rendered(function() plot_heatmap(d, max_rows = 40))
  expect_length(drawn$value, 121)
  # 31 rows drawn, from every 4th object of the leaf order, in their colours.
  shown <- as.vector(drawn$value)[seq(1, 121, by = 4)]
  values <- as.matrix(d)[shown, shown]
  breaks <- seq(0, max(d), length.out = 257)
  colours <- col2rgb(orvandel:::viridis(256)[pmin(findInterval(values, breaks), 256)]) / 255
  expected <- 1 - (0.299 * colours[1, ] + 0.587 * colours[2, ] + 0.114 * colours[3, ])
  expect_lt(max(abs(darkness(matrix_cells(drawn, 31)) - expected)), 0.05)
})

test_that("the map of points in a plane is the plane, with its variance shares", {
  set.seed(1)
  for (n in c(5, 60)) {
    points <- matrix(rnorm(2 * n), n) %*% diag(c(3, 1))
    d <- dist(points)
    png(tempfile(fileext = ".png"))
    drawn <- plot_embedding(d)
    dev.off()
    expect_equal(as.vector(dist(drawn)), as.vector(d), tolerance = 1e-10)
    centred <- scale(points, scale = FALSE)
    variances <- eigen(crossprod(centred))$values
    expect_equal(attr(drawn, "shares"), variances / sum(variances))
  }
})

test_that("the map joins each object to its neighbours once", {
  index <- rbind(c(2L, 3L), c(1L, 3L), c(2L, 4L), c(3L, 3L))
  expect_identical(orvandel:::neighbour_pairs(index), rbind(c(1L, 2L), c(2L, 3L), c(3L, 4L), c(1L, 3L))[c(1, 4, 2, 3), ])
  set.seed(2)
  d <- dist(matrix(rnorm(60), 30))
  index <- t(apply(as.matrix(d), 1, function(r) order(r)[2:4]))
  plain <- rendered(function() plot_embedding(d), 576, 480)
  joined <- rendered(function() plot_embedding(d, neighbors = index), 576, 480)
  listed <- rendered(function() plot_embedding(d, neighbors = list(index = index, distance = NULL)), 576, 480)
  expect_identical(joined$picture, listed$picture)
  expect_false(identical(plain$picture, joined$picture))
  kinds <- rendered(function() plot_embedding(d, col = factor(rep(c("a", "b"), 15))), 576, 480)
  expect_false(identical(plain$picture, kinds$picture))
  expect_identical(kinds$value, plain$value)
})

test_that("bad calls are refused with their message", {
  d <- dist(matrix(1:6, 3))
  calls <- list(
    list(quote(plot_heatmap(1:3)), 'd must be a "dist" object .* not integer'),
    list(quote(plot_heatmap(matrix(0, 2, 3))), "not a 2 x 3 matrix"),
    list(quote(plot_heatmap(rbind(c(0, 1, 2), c(1, 0, 3), c(2, 4, 0)))), "symmetric: d\\[3, 2\\] = 4 but d\\[2, 3\\] = 3"),
    list(quote(plot_dendrogram(rbind(c(0, 1), c(1, 0.5)))), "diagonal must be 0.*d\\[2, 2\\] = 0.5"),
    list(quote(plot_embedding(matrix(0, 1, 1))), "d holds 1 object: a picture needs at least 2"),
    list(quote(plot_heatmap(d, "ward.D2")), '"ward.D2" assumes Euclidean distances'),
    list(quote(plot_dendrogram(d, "mean")), 'method must be one of "average", "complete", "single", "mcquitty", not "mean"'),
    list(quote(plot_heatmap(d, labels = "a")), "labels: 1 for 3 objects"),
    list(quote(plot_heatmap(d, optimal = NA)), "optimal must be TRUE, FALSE or NULL"),
    list(quote(plot_heatmap(d, max_rows = 1)), "max_rows must be a whole number of at least 2"),
    list(quote(plot_embedding(d, neighbors = matrix(1L, 2, 1))), "n x k matrix of row numbers \\(3 rows\\)"),
    list(quote(plot_embedding(d, neighbors = matrix(c(2L, 3L, 4L), 3))), "neighbors: 4 is no row of d"),
    list(quote(plot_embedding(d, col = 1:2)), "col: 2 values for 3 objects"))
  for (case in calls) {
    expect_error(eval(case[[1]]), case[[2]], class = "orvandel_input_error", info = deparse(case[[1]]))
  }
})
