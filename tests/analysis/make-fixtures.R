# Writes the small results folders under fixtures/ that the analysis tests read.
#   Rscript tests/analysis/make-fixtures.R
# Each folder follows the programs' file layout exactly ("%f,\n" per value, the last value
# followed by its closing, headers, trailers, report and console lines), with a few values in
# place of the programs' sizes. The chains are random-walk Metropolis chains drawn here with a
# fixed seed; the two-mode chains are written out value by value so that their mode shares
# are known.
# Each folder's run is described by fixture-programs/NAME.json, which the analysis reads
# through fixture-programs/NAME as it asks a built program: the nearest program's
# --describe at the fixture's sizes (--set iterations, chain_length, table_cells or the
# grid window), its program named as the folder and its settings as defined.

here <- dirname(normalizePath(sub("^--file=", "",
                                  grep("^--file=", commandArgs(FALSE), value = TRUE)[1])))
fixtures <- file.path(here, "fixtures")

block <- function(header, values, closing) {
  paste0(header, paste0(sprintf("%f", values), collapse = ",\n"), closing)
}

write_text <- function(folder, name, ...) {
  dir.create(folder, showWarnings = FALSE, recursive = TRUE)
  con <- file(file.path(folder, name), "wb")
  writeChar(paste0(...), con, eos = NULL)
  close(con)
}

metropolis <- function(n, start, scale, log_density) {
  x <- matrix(NA_real_, n, length(start))
  x[1, ] <- start
  accepted <- 0
  for (i in 2:n) {
    proposal <- x[i - 1, ] + rnorm(length(start)) * scale
    if (log_density(proposal) - log_density(x[i - 1, ]) > log(runif(1))) {
      x[i, ] <- proposal
      accepted <- accepted + 1
    } else {
      x[i, ] <- x[i - 1, ]
    }
  }
  list(states = x, accepted = accepted)
}

# The adaptation run's progress lines, here at every fifth of its iterations: n, the state
# after iteration n, a proposal, beta and whether the iteration moved.
progress_lines <- function(states) {
  states <- as.matrix(states)
  before <- rbind(0, states[-nrow(states), , drop = FALSE])
  moved <- as.integer(rowSums(states != before) > 0)
  n <- seq(0, nrow(states) - 1, by = 5)
  state <- function(i) if (ncol(states) == 1) sprintf("%f", states[i, 1])
                       else sprintf("(%f,%f)", states[i, 1], states[i, 2])
  paste0(vapply(n, function(k) sprintf("n=%d,  X=%s,  Y=%s,  beta=%f,  accept=%d\n", k,
                                       state(k + 1), state(k + 1), 0.5 - k / 100,
                                       moved[k + 1]), ""), collapse = "")
}

chain_line <- function(n, accepted) {
  sprintf("run the M-H algorithm for %d times, and acceptance rate is (%.3f%%).\n", n,
          accepted * 100 / n)
}

set.seed(20261231)
standard_normal <- function(x) -sum(x^2) / 2

# One-dimensional, standard normal target: 11 grid values, 20 trajectory states, chains of 200.
line <- file.path(fixtures, "line")
g <- c(-0.8, -0.4, -0.1, 0, 0.2, 0.3, 0.2, 0, -0.1, -0.4, -0.4)
write_text(line, "gvals", block("gvals = c(", g, ")\n\n"))
write_text(line, "sigvals", block("sigvals = c(", exp(0.5) * (1.01)^2 * exp(g), ")\n\n"))
trajectory <- metropolis(20, 0, 2, standard_normal)$states
write_text(line, "xvals", block("xvals = c(", trajectory, ")\n\n"), "hist(xvals)")
log <- paste0("\nHere we go!\n\n", progress_lines(trajectory),
              "Accepted 4410 out of 10000 (44.100%).\nfinal beta = 0.512345\n\n")
for (k in 1:5) {
  chain <- metropolis(200, runif(1) * 15, 2.4, standard_normal)
  write_text(line, paste0("xlist", k), block("xlist=c(", chain$states, ")\n\n"))
  log <- paste0(log, "generating Markov Chain ...\n", chain_line(200, chain$accepted),
                "Writing xlist vals ...\n")
}
write_text(line, "out",
           sprintf("Accepted %d out of %d (%.3f%%).\n", chain$accepted, 200,
                   chain$accepted * 100 / 200),
           "final beta = 0.512345\n",
           paste0(sprintf("alpha(%f) is %f\n", c(0, 2, 5, 10, 20, 50, 100, 150),
                          c(0.45, 0.44, 0.4, 0.3, 0.2, 0.1, 0.05, 0.01)), collapse = ""),
           paste0(sprintf("it takes %f seconds to %s\n", 0.125,
                          c("run the adaptation algorithm", "compute g and sigma",
                            paste("generate the", c("first", "second", "third", "fourth",
                                                    "fifth"), "Markov Chain"),
                            "test the local acceptance")), collapse = ""))
write_text(line, "log", log, "Writing final vals ...\nDone.\n")

# One-dimensional, two-mode target: 11 plotting values with their plot command, no xvals,
# chains of 10 states with 0, 3, 5, 8 and 10 states in the mode at 10 (at or above 5), each
# moving at every step; the log's progress lines follow a run of 10 iterations.
two_mode <- file.path(fixtures, "two-mode")
write_text(two_mode, "gvals", block("gvals = c(", g, ")\n\n"),
           "plot(((-5:5)/1), gvals, type='l')\n\n")
write_text(two_mode, "sigvals", block("sigvals = c(", exp(g), ")\n\n"),
           "plot(((-5:5)/1), sigvals, type='l')\n\n")
upper <- c(0, 3, 5, 8, 10)
log <- paste0("\nHere we go!\n\n", progress_lines(c(0, 0, 1, 1, 9, 10, 10, 10, 11, 11)),
              "Accepted 2332 out of 10000 (23.320%).\nfinal beta = 2.290903\n\n")
for (k in 1:5) {
  states <- c(rep(10.25, upper[k]), rep(-0.25, 10 - upper[k])) + (0:9) / 100
  write_text(two_mode, paste0("xlist", k), block("xlist=c(", states, ")\n\n"))
  log <- paste0(log, "generating Markov Chain ...\n", chain_line(10, 9),
                "Writing xlist vals ...\n")
}
write_text(two_mode, "log", log, "Writing final vals ...\nDone.\n")
write_text(two_mode, "out", "Accepted 9 out of 10 (90.000%).\nfinal beta = 2.290903\n",
           "alpha(5.000000) is 0.566000\n",
           paste0(sprintf("it takes %f seconds to %s\n", 0.125,
                          c("run the adaptation algorithm", "plot g and sigma",
                            paste("generate the", c("first", "second", "third", "fourth",
                                                    "fifth"), "Markov Chain"),
                            "test the local acceptance")), collapse = ""))

# Two-dimensional with a 4 x 4 grid file, 20 trajectory points and chains of 200.
plane_folder <- function(name, grid) {
  folder <- file.path(fixtures, name)
  if (grid) {
    values <- outer(plane_axis_fixture, plane_axis_fixture, function(a, b) -0.01 * (a + b))
    write_text(folder, "gvals", block("gvals = c(", as.vector(t(values)), ")\n"))
    write_text(folder, "sigvals", block("sigvals = c(", exp(as.vector(t(values))), ")\n"))
  }
  trajectory <- metropolis(20, c(0, 0), 1.5, standard_normal)$states
  write_text(folder, "xvals", block("xvals1 = c(", trajectory[, 1], ")\n\n"),
             block("xvals2 = c(", trajectory[, 2], ")\n\n"), "plot(xvals1,xvals2)")
  log <- paste0("\nHere we go!\n\n", progress_lines(trajectory),
                "Accepted 3120 out of 10000 (31.200%).\nfinal beta = 0.250000\n\n")
  for (k in 1:5) {
    chain <- metropolis(200, runif(2) * 20, 1.7, standard_normal)
    write_text(folder, paste0("xlist", k), block("xlist1=c(", chain$states[, 1], ")\n\n"),
               block("xlist2=c(", chain$states[, 2], ")\n\n"), "\n\n")
    log <- paste0(log, "generating Markov Chain ...\n", chain_line(200, chain$accepted),
                  "Writing xlist vals ...\n")
  }
  points <- rbind(c(0, 0), c(0, 2), c(5, 5), c(2, 10), c(10, 10), c(20, 50), c(50, 50))
  write_text(folder, "out",
             paste0(sprintf("alpha(%f,%f) is about %f\n", points[, 1], points[, 2],
                            c(0.3, 0.3, 0.2, 0.1, 0.1, 0.05, 0.05)), collapse = ""),
             paste0(sprintf("it takes %f seconds to %s\n", 0.125,
                            c("run the adaptation algorithm", "compute g and sigma",
                              "plot g and sigma",
                              paste("generate the", c("first", "second", "third", "fourth",
                                                      "fifth"), "Markov Chain"),
                              "test the local acceptance")), collapse = ""))
  write_text(folder, "log", log, "testing alpha ...\nDone.\n")
}
plane_axis_fixture <- c((-450:-448) / 15, 30)
plane_folder("plane", grid = TRUE)
plane_folder("plane-no-grid", grid = FALSE)
