# Draws the R pictures of docs/pictures.md into a folder (default: this
# one). From the repository root, with the package installed:
#
#   Rscript docs/pictures/make_pictures.R docs/pictures
#
# The docs' tests draw them again into a scratch folder and compare the
# pixels with the files here. png() through cairo, fixed sizes, resolution
# and font.
library(orvandel)
arguments <- commandArgs(trailingOnly = TRUE)
folder <- if (length(arguments)) arguments[1] else "docs/pictures"
dir.create(folder, showWarnings = FALSE, recursive = TRUE)
picture <- function(name, width, height, draw) {
  png(file.path(folder, name), width = width, height = height, res = 72, type = "cairo", family = "DejaVu Sans")
  on.exit(dev.off())
  draw()
}

d <- gdm(mtcars, "ordinal")
picture("r-mtcars-heatmap.png", 576, 533, function() plot_heatmap(d, main = "mtcars, ordinal GDM of the 11 columns"))

d <- gdm(iris[1:4], "metric")
nearest <- neighbors(iris[1:4], "metric", 5, rounded = FALSE)
species <- iris$Species
picture("r-iris-map.png", 518, 432, function() {
  plot_embedding(d, col = species, neighbors = nearest, main = "iris, metric GDM")
})
