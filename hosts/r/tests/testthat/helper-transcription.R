# The definitions written out in plain R, every IEEE double operation in the
# defined order (R's arithmetic is IEEE double, under round-to-nearest; sum()
# is avoided, as it accumulates in extended precision).

coefficient_of <- function(A, B, scale) {
  switch(scale,
    metric = A - B,
    ordinal = ifelse(is.na(A) | is.na(B), -1, ifelse(A > B, 1, ifelse(A == B, 0, -1))),
    nominal = ifelse(!is.na(A) & !is.na(B) & A == B, 1, -1))
}

add_in_order <- function(terms) {
  total <- 0
  for (term in terms) total <- total + term
  total
}

# The n x n distance matrix (diagonal 0) of the n x m double matrix x.
gdm_transcription <- function(x, scale, w = rep(1, ncol(x))) {
  if (scale == "nominal") return(mismatch_transcription(x))
  n <- nrow(x)
  m <- ncol(x)
  wj <- matrix(w, n, m, byrow = TRUE)
  # a[l, j] = a(i, l, j)
  coefficients <- function(i) {
    matrix(vapply(seq_len(m), function(j) coefficient_of(x[i, j], x[, j], scale), numeric(n)),
           n, m)
  }
  # Column order of an n x m matrix is j outer, l inner.
  self <- vapply(seq_len(n), function(i) {
    a <- coefficients(i)
    add_in_order(as.vector((wj * a) * a))
  }, 0)
  d <- matrix(0, n, n)
  for (i in seq_len(n - 1L)) {
    ai <- coefficients(i)
    for (k in (i + 1L):n) {
      ak <- coefficients(k)
      direct <- (ai[k, ] * w) * ak[i, ]
      indirect <- ((ai * wj) * ak)[-c(i, k), , drop = FALSE]
      cross <- add_in_order(c(direct, as.vector(indirect)))
      root <- suppressWarnings(sqrt(self[[i]] * self[[k]]))
      d[i, k] <- d[k, i] <- 0.5 - cross / (root + root)
    }
  }
  d
}

# K / m, K the columns in which two rows differ (a missing value differs).
mismatch_transcription <- function(x) {
  n <- nrow(x)
  m <- ncol(x)
  d <- matrix(0, n, n)
  for (i in seq_len(n)) {
    for (k in seq_len(n)) {
      if (i == k) next
      same <- !is.na(x[i, ]) & !is.na(x[k, ]) & x[i, ] == x[k, ]
      d[i, k] <- as.double(m - sum(same)) / as.double(m)
    }
  }
  d
}

# 2G / (N - T) - 1 from the pairs counted with outer().
dominance_transcription <- function(x, y) {
  greater <- as.double(sum(outer(x, y, function(a, b) b > a), na.rm = TRUE))
  tied <- as.double(sum(outer(x, y, function(a, b) a == b), na.rm = TRUE))
  pairs <- as.double(length(x)) * length(y)
  if (pairs == tied) return(0)
  (2 * greater) / (pairs - tied) - 1
}
