# Tests of the R analysis, by group:
#   Rscript tests/analysis/test-analysis.R reading|failures|analysis|statistics
# Each group prints one line per failed check and closes with "N passed, N failed".

here <- dirname(normalizePath(sub("^--file=", "",
                                  grep("^--file=", commandArgs(FALSE), value = TRUE)[1])))
root <- normalizePath(file.path(here, "..", ".."))
fixtures <- file.path(here, "fixtures")
analyse_script <- file.path(root, "analysis", "analyse.R")
for (file in c("files.R", "targets.R", "diagnostics.R", "plots.R"))
  source(file.path(root, "analysis", "R", file))

passed <- 0L
failed <- 0L
check <- function(description, condition) {
  if (isTRUE(condition)) {
    passed <<- passed + 1L
  } else {
    failed <<- failed + 1L
    cat("FAILED: ", description, "\n", sep = "")
  }
}
# The error message of an expression, or "" when it succeeds.
error_of <- function(expression) tryCatch({
  expression
  ""
}, error = function(e) conditionMessage(e))

# A scratch copy of fixture folders, optionally under other names.
scratch <- function(names = list.files(fixtures), as = names) {
  directory <- tempfile("analysis-test-")
  dir.create(directory)
  for (i in seq_along(names))
    file.copy(file.path(fixtures, names[i]), directory, recursive = TRUE)
  for (i in seq_along(names))
    if (names[i] != as[i]) file.rename(file.path(directory, names[i]), file.path(directory, as[i]))
  directory
}

# Runs the analysis entry script in `directory` on `folders`.
run_analysis <- function(directory, folders) {
  previous <- setwd(directory)
  on.exit(setwd(previous))
  output <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
                                     c(shQuote(analyse_script), shQuote(folders)),
                                     stdout = TRUE, stderr = TRUE))
  list(status = if (is.null(attr(output, "status"))) 0L else attr(output, "status"),
       output = output)
}

is_png <- function(path) {
  bytes <- readBin(path, "raw", n = 24)
  length(bytes) == 24 &&
    identical(bytes[1:8], as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a))) &&
    identical(rawToChar(bytes[13:16]), "IHDR") &&
    sum(as.integer(bytes[17:20])) > 0 && sum(as.integer(bytes[21:24])) > 0
}

write_file <- function(path, text) {
  force(text)  # it may be read from the same file
  con <- file(path, "wb")
  if (nzchar(text)) writeChar(text, con, eos = NULL)
  close(con)
}

group_reading <- function() {
  # Every kind of result file: blocks, closings and trailers as the programs write them.
  line <- read_rvector_file(file.path(fixtures, "line", "gvals"))
  check("1D gvals: one vector of 11 values, no command",
        identical(names(line$vectors), "gvals") && length(line$vectors$gvals) == 11 &&
          length(line$commands) == 0)
  check("1D gvals: the repeated last value is read twice",
        identical(tail(line$vectors$gvals, 2), c(-0.4, -0.4)))
  xvals <- read_rvector_file(file.path(fixtures, "line", "xvals"))
  check("1D xvals: 20 values and the trailer hist(xvals) captured, not run",
        length(xvals$vectors$xvals) == 20 && length(xvals$commands) == 1 &&
          identical(deparse(xvals$commands[[1]]), "hist(xvals)"))
  chain <- read_rvector_file(file.path(fixtures, "line", "xlist3"))
  check("1D chain file assigns xlist, 200 values",
        identical(names(chain$vectors), "xlist") && length(chain$vectors$xlist) == 200)
  two_mode <- read_rvector_file(file.path(fixtures, "two-mode", "sigvals"))
  check("two-mode sigvals: plot trailer captured with its point range",
        length(two_mode$commands) == 1 &&
          identical(two_mode$commands[[1]][[2]], quote(((-5:5) / 1))))
  grid <- read_rvector_file(file.path(fixtures, "plane", "gvals"))
  check("2D gvals closed by \")\\n\": 16 values", length(grid$vectors$gvals) == 16)
  trajectory <- read_rvector_file(file.path(fixtures, "plane", "xvals"))
  check("2D xvals: xvals1 and xvals2 of 20 values, plot(xvals1,xvals2) captured",
        identical(names(trajectory$vectors), c("xvals1", "xvals2")) &&
          all(lengths(trajectory$vectors) == 20) &&
          identical(deparse(trajectory$commands[[1]]), "plot(xvals1, xvals2)"))
  planar <- read_rvector_file(file.path(fixtures, "plane", "xlist5"))
  check("2D chain file: xlist1 and xlist2 whatever its number, 200 values each",
        identical(names(planar$vectors), c("xlist1", "xlist2")) &&
          all(lengths(planar$vectors) == 200))

  # Values exactly as "%f" writes them, -0.000000 included.
  directory <- tempfile()
  dir.create(directory)
  path <- file.path(directory, "xlist1")
  write_file(path, "xlist=c(-0.000000,\n1e+20,\n100000000000000000000.000000,\n-2.500000)\n\n")
  values <- read_rvector_file(path)$vectors$xlist
  check("-0.000000 reads as negative zero and 21-digit values exactly",
        identical(values, c(-0, 1e20, 1e20, -2.5)) && 1 / values[1] == -Inf)

  write_file(path, "xlist=c(nan,\n-nan,\ninf,\n-inf)\n\n")
  check("non-finite values as the C library spells them",
        identical(read_rvector_file(path)$vectors$xlist, c(NaN, NaN, Inf, -Inf)))

  # Reading runs no plot command: no device opened, no Rplots.pdf.
  previous <- setwd(directory)
  before <- dev.cur()
  for (name in c("xvals", "gvals")) {
    read_rvector_file(file.path(fixtures, "line", name))
    read_rvector_file(file.path(fixtures, "plane", name))
  }
  read_rvector_file(file.path(fixtures, "two-mode", "gvals"))
  check("reading opens no graphics device", dev.cur() == before)
  check("reading leaves no Rplots.pdf", !file.exists("Rplots.pdf"))
  setwd(previous)

  # Kinds: from the files for other folder names, from the program's definition otherwise.
  kinds <- vapply(c("line", "two-mode", "plane", "plane-no-grid"),
                  function(name) read_results(file.path(fixtures, name))$kind, "")
  check("kinds read from the files",
        identical(unname(kinds), c("line", "two_mode", "plane", "plane")))
  no_grid <- read_results(file.path(fixtures, "plane-no-grid"))
  check("planar folder without grid files has no g or sigma",
        is.null(no_grid$g) && is.null(no_grid$sigma) && nrow(no_grid$trajectory) == 20)
  line_results <- read_results(file.path(fixtures, "line"))
  check("log: the five chains' acceptance lines and the adaptation summary",
        identical(line_results$log$chain_acceptance,
                  as.numeric(sub(".*\\(([0-9.]+)%\\).*", "\\1",
                                 grep("^run the M-H", readLines(file.path(fixtures, "line",
                                                                          "log")),
                                      value = TRUE))) / 100) &&
          line_results$log$adaptation_acceptance == 0.441 &&
          line_results$log$final_beta == 0.512345)
  check("report: eight local acceptance lines and the last chain's acceptance",
        length(line_results$report$local_acceptance) == 8 &&
          line_results$report$last_chain_acceptance == line_results$log$chain_acceptance[5])

  # Text files with carriage return and line feed read the same.
  directory <- scratch("line")
  for (name in list.files(file.path(directory, "line"))) {
    path <- file.path(directory, "line", name)
    write_file(path, gsub("\n", "\r\n", readChar(path, file.size(path), useBytes = TRUE)))
  }
  crlf <- read_results(file.path(directory, "line"))
  check("line ends CR LF: same chains, log and report",
        identical(crlf$chains, line_results$chains) && identical(crlf$log, line_results$log) &&
          identical(crlf$report$local_acceptance, line_results$report$local_acceptance))

  # A folder named as a program is held to that program's sizes.
  directory <- scratch(c("line", "plane-no-grid", "two-mode"),
                       c("norm1d-kernel3-14", "ex4-kernel4-2", "ex2-change3"))
  message <- error_of(read_results(file.path(directory, "norm1d-kernel3-14")))
  check("norm1d-kernel3-14 needs 10001 values in gvals",
        grepl("norm1d-kernel3-14/gvals", message, fixed = TRUE) &&
          grepl("holds 11 values, 10001 expected", message, fixed = TRUE))
  message <- error_of(read_results(file.path(directory, "ex4-kernel4-2")))
  check("ex4-kernel4-2 needs no grid files, but 10000 trajectory states",
        grepl("ex4-kernel4-2/xvals", message, fixed = TRUE) &&
          grepl("xvals1 holds 20 values, 10000 expected", message, fixed = TRUE))
  message <- error_of(read_results(file.path(directory, "ex2-change3")))
  check("ex2-change3 reads no xvals and needs 10001 plotting values",
        grepl("ex2-change3/gvals", message, fixed = TRUE) &&
          grepl("10001 expected", message, fixed = TRUE))
}

group_failures <- function() {
  directory <- scratch(c("line", "plane"))
  cases <- list(
    list(folder = "line", file = "xlist3", damage = "missing",
         expect = "missing file 'line/xlist3'"),
    list(folder = "line", file = "gvals", damage = "cut inside a value",
         expect = "'line/gvals': it is not complete R"),
    list(folder = "plane", file = "xlist2", damage = "cut after the first block",
         expect = "'plane/xlist2' has no vector xlist2"),
    list(folder = "plane", file = "sigvals", damage = "cut at a line end",
         expect = "'plane/sigvals': it is not complete R"),
    list(folder = "plane", file = "gvals", damage = "one value short",
         expect = "'plane/gvals' holds 15 values, not a square grid"),
    list(folder = "line", file = "xvals", damage = "empty",
         expect = "'line/xvals' has no vector xvals"),
    list(folder = "plane", file = "xlist4", damage = "a word among the values",
         expect = "'plane/xlist4': xlist1 holds something other than numbers"))
  for (case in cases) {
    folder <- paste0(case$folder, "-", gsub(" ", "-", case$damage))
    dir.create(file.path(directory, folder))
    file.copy(list.files(file.path(fixtures, case$folder), full.names = TRUE),
              file.path(directory, folder))
    path <- file.path(directory, folder, case$file)
    text <- readChar(path, file.size(path), useBytes = TRUE)
    damaged <- switch(case$damage,
      "missing" = NULL,
      "cut inside a value" = substr(text, 1, 40),
      "cut after the first block" = sub("xlist2=c\\(.*", "", text),
      "cut at a line end" = sub("\n[^\n]*\\)\n$", "\n", text),
      "one value short" = sub(",\n[^\n]*\\)\n$", ")\n", text),
      "empty" = "",
      "a word among the values" = sub(",\n", ",\nNaN_here,\n", text))
    if (is.null(damaged)) file.remove(path) else write_file(path, damaged)
    run <- run_analysis(directory, folder)
    expected <- sub(paste0("'", case$folder, "/"), paste0("'", folder, "/"), case$expect,
                    fixed = TRUE)
    check(paste0(case$folder, " with ", case$file, " ", case$damage, ": non-zero status"),
          run$status != 0)
    check(paste0(case$folder, " with ", case$file, " ", case$damage, ": message names it"),
          any(grepl(paste0("analysis of ", folder, " failed: "), run$output, fixed = TRUE) &
                grepl(expected, run$output, fixed = TRUE)))
    check(paste0(case$folder, " with ", case$file, " ", case$damage, ": no diagnostics"),
          !file.exists(file.path(directory, folder, "diagnostics.csv")))
  }
  run <- run_analysis(directory, c("no-such-folder", "line"))
  check("a missing folder fails, the next folder is still analysed",
        run$status == 1 && any(grepl("no results folder 'no-such-folder'", run$output)) &&
          file.exists(file.path(directory, "line", "diagnostics.csv")))
}

expected_files <- list(
  line = c("g.png", "sigma.png", "trajectory.png", paste0("chain", 1:5, "-trace.png"),
           paste0("chain", 1:5, "-histogram.png"), "overview.png"),
  "two-mode" = c("g.png", "sigma.png", paste0("chain", 1:5, "-trace.png"),
                 paste0("chain", 1:5, "-histogram.png"), "overview.png"),
  plane = c("g.png", "sigma.png", "trajectory.png", paste0("chain", 1:5, "-scatter.png"),
            "trace.png", "overview.png"),
  "plane-no-grid" = c("trajectory.png", paste0("chain", 1:5, "-scatter.png"), "trace.png",
                      "overview.png"))

group_analysis <- function() {
  directory <- scratch()
  folders <- names(expected_files)
  inputs <- lapply(folders, function(f) list.files(file.path(directory, f)))
  run <- run_analysis(directory, folders)
  check("analysis of the four fixture kinds exits 0", run$status == 0)
  for (i in seq_along(folders)) {
    folder <- folders[i]
    written <- setdiff(list.files(file.path(directory, folder)), inputs[[i]])
    expected <- c(expected_files[[folder]], "diagnostics.csv", "diagnostics.txt")
    check(paste0(folder, ": writes exactly the expected files"),
          setequal(written, expected))
    pngs <- file.path(directory, folder, expected_files[[folder]])
    check(paste0(folder, ": every PNG is a valid image"), all(vapply(pngs, is_png, TRUE)))
    check(paste0(folder, ": one progress line per file written"),
          all(vapply(expected, function(f) sum(run$output == paste0("writing ", folder, "/", f)),
                     0L) == 1))
    table <- read.csv(file.path(directory, folder, "diagnostics.csv"), stringsAsFactors = FALSE)
    coordinates <- if (startsWith(folder, "plane")) c("x1", "x2") else "x"
    check(paste0(folder, ": diagnostics columns"), identical(names(table), diagnostic_columns))
    check(paste0(folder, ": a row per chain and coordinate, then one over all chains"),
          identical(paste(table$chain, table$coordinate),
                    paste(rep(c(1:5, "all"), length(coordinates)),
                          rep(coordinates, each = 6))))
    pooled <- table[table$chain == "all", ]
    check(paste0(folder, ": R-hat, bulk and tail ESS and KS on the pooled rows only"),
          all(is.finite(pooled$rhat) & is.finite(pooled$ess_bulk) &
                is.finite(pooled$ess_tail) & is.finite(pooled$ks_distance)) &&
            all(is.na(table$rhat[table$chain != "all"])))
    text <- readLines(file.path(directory, folder, "diagnostics.txt"))
    check(paste0(folder, ": diagnostics.txt gives the verdict"),
          any(startsWith(text, "Every chain's mean within 4 MCSE of ")) &&
            any(startsWith(text, "R-hat below 1.01 for every coordinate: ")))
  }
  line <- read.csv(file.path(directory, "line", "diagnostics.csv"), stringsAsFactors = FALSE)
  check("line: acceptance of each chain from the log",
        identical(line$acceptance_source[1:5], rep("log", 5)) &&
          identical(line$acceptance_rate[1:5], read_log(file.path(directory, "line"),
                                                        identity)$chain_acceptance))
  two_mode <- read.csv(file.path(directory, "two-mode", "diagnostics.csv"),
                       stringsAsFactors = FALSE)
  check("two-mode without log or report: no acceptance rates",
        all(is.na(two_mode$acceptance_rate)))
  # A chain with a NaN state: still analysed, the fault named and the verdict negative.
  dir.create(file.path(directory, "line-nan"))
  file.copy(list.files(file.path(fixtures, "line"), full.names = TRUE),
            file.path(directory, "line-nan"))
  path <- file.path(directory, "line-nan", "xlist3")
  write_file(path, sub(",\n[^\n]*,\n", ",\nnan,\n", readChar(path, file.size(path))))
  run <- run_analysis(directory, "line-nan")
  text <- readLines(file.path(directory, "line-nan", "diagnostics.txt"))
  if (run$status != 0) cat(run$output, sep = "\n")
  check("a chain with a NaN state is analysed and named",
        run$status == 0 && "xlist3 holds 1 non-finite value(s)" %in% text &&
          "Every chain's mean within 4 MCSE of 0: no (largest |z| NaN)" %in% text)
  check("no Rplots.pdf in the working directory or any folder",
        length(list.files(directory, "^Rplots", recursive = TRUE)) == 0)
}

group_statistics <- function() {
  # KS distance against values worked out by hand: for sorted draws x_i,
  # D = max_i max(i/n - F(x_i), F(x_i) - (i-1)/n).
  check("KS of (-1, 0, 1) from N(0,1) is 1/3 - Phi(-1)",
        abs(ks_distance(c(1, -1, 0), pnorm)$distance - (1 / 3 - pnorm(-1))) < 1e-15)
  check("KS with ties: (0, 0, 0, 0) from N(0,1) is 1/2",
        ks_distance(c(0, 0, 0, 0), pnorm)$distance == 0.5)

  # The two-mode target's distribution.
  check("two-mode cdf is 1/2 at the valley 5", abs(two_mode_cdf(5) - 0.5) < 1e-15)
  check("two-mode cdf is symmetric about 5",
        max(abs(two_mode_cdf(5 + c(0.5, 3, 7)) + two_mode_cdf(5 - c(0.5, 3, 7)) - 1)) < 1e-15)
  check("two-mode density integrates to 1 and has mean 5",
        abs(integrate(two_mode_density, -Inf, Inf)$value - 1) < 1e-8 &&
          abs(integrate(function(x) x * two_mode_density(x), -20, 30)$value - 5) < 1e-8)
  check("two-mode cdf is the integral of its density",
        abs(integrate(two_mode_density, -Inf, 7.5)$value - two_mode_cdf(7.5)) < 1e-8)

  # Mode shares and z-scores on the two-mode fixture: chain k has 0, 3, 5, 8, 10 of its ten
  # states at 10.25 + i/100 and the rest at -0.25 + i/100 (i = 0..9).
  results <- read_results(file.path(fixtures, "two-mode"))
  table <- diagnostics_table(results)
  chains <- table[table$chain != "all", ]
  upper <- c(0, 3, 5, 8, 10)
  check("share of each chain's states in the mode at 10",
        identical(chains$share_mode_10, upper / 10) &&
          identical(chains$share_mode_0, (10 - upper) / 10))
  check("pooled share in the mode at 10 is 26/50",
        table$share_mode_10[table$chain == "all"] == 26 / 50)
  means <- (10.25 * upper - 0.25 * (10 - upper)) / 10 + 0.045
  check("chain means as worked out", max(abs(chains$mean - means)) < 1e-12)
  check("z-score is (mean - 5) / MCSE of the mean",
        max(abs(chains$z_score - (means - 5) / chains$mcse_mean)) < 1e-12 &&
          all(chains$target_mean == 5))

  # Constant chains: no ESS, so each chain gives one KS draw, its state.
  constant <- list(folder = "constant", program = "constant", known_program = FALSE,
                   kind = "line", dimension = 1L,
                   chains = lapply(c(-2, -1, 0, 1, 2), function(v) cbind(x = rep(v, 50))))
  table <- diagnostics_table(constant)
  pooled <- table[table$chain == "all", ]
  check("constant chains: KS on one draw per chain, D = 0.4 - Phi(-1)",
        pooled$ks_draws == 5 && abs(pooled$ks_distance - (0.4 - pnorm(-1))) < 1e-15)
  check("constant chains stay at their start throughout",
        all(table$states_at_start[table$chain != "all"] == 50))
  check("chains that move at once stay one state at their start",
        all(chains$states_at_start == 1))
  check("constant chains: no MCSE of a chain, so no z-score, and the verdict fails",
        all(is.na(table$z_score[table$chain != "all"])) &&
          !mixing_verdict(table)$means_within_4_mcse)

  # The KS sample: first tenth dropped, the rest thinned to about its ESS.
  set.seed(1)
  chain <- as.numeric(stats::filter(rnorm(2000), 0.9, method = "recursive"))
  sample <- ks_sample(chain)
  ess <- posterior::ess_basic(chain[201:2000])
  step <- floor(1800 / ess)
  check("KS sample starts after the first tenth and steps by floor(n / ESS)",
        step > 1 && identical(sample, chain[seq(201, 2000, by = step)]))
}

# Real runs: each program given by its path runs with a fixed seed in a folder of its name,
# and the analysis of that folder must hold the program to its sizes, write every file of
# its kind, and find every chain's mean within 4 MCSE of the target mean and R-hat < 1.01.
group_programs <- function(programs) {
  directory <- tempfile("analysis-programs-")
  dir.create(directory)
  for (program in programs) {
    name <- basename(program)
    folder <- file.path(directory, name)
    dir.create(folder)
    previous <- setwd(folder)
    status <- system2(program, c("--seed", "1"), stdout = "log", stderr = "log")
    setwd(previous)
    check(paste0(name, ": runs"), status == 0)
    run <- run_analysis(directory, name)
    check(paste0(name, ": analysis exits 0"), run$status == 0)
    definition <- program_definitions[[name]]
    results <- read_results(folder)
    fixture_kind <- switch(definition$kind, line = "line", two_mode = "two-mode",
                           plane = if (is.na(definition$grid_values)) "plane-no-grid"
                                   else "plane")
    written <- list.files(folder)
    check(paste0(name, ": writes every file of its kind"),
          all(c(expected_files[[fixture_kind]], "diagnostics.csv", "diagnostics.txt") %in%
                written) &&
            all(vapply(file.path(folder, expected_files[[fixture_kind]]), is_png, TRUE)))
    check(paste0(name, ": chains of the program's length"),
          all(vapply(results$chains, nrow, 0) == definition$chain))
    if (!is.na(definition$grid_values))
      check(paste0(name, ": grid files of the program's length"),
            length(results$g) == definition$grid_values &&
              length(results$sigma) == definition$grid_values)
    if (!is.na(definition$trajectory))
      check(paste0(name, ": trajectory of the program's length"),
            nrow(results$trajectory) == definition$trajectory)
    check(paste0(name, ": acceptance of all five chains from the log"),
          length(results$log$chain_acceptance) == 5)
    table <- read.csv(file.path(folder, "diagnostics.csv"), stringsAsFactors = FALSE)
    verdict <- mixing_verdict(table)
    check(paste0(name, ", seed 1: every chain's mean within 4 MCSE of the target mean"),
          verdict$means_within_4_mcse)
    check(paste0(name, ", seed 1: R-hat below 1.01"), verdict$rhat_below_1_01)
  }
  check("no Rplots.pdf", length(list.files(directory, "^Rplots", recursive = TRUE)) == 0)
}

arguments <- commandArgs(trailingOnly = TRUE)
group <- arguments[1]
tests <- list(reading = group_reading, failures = group_failures, analysis = group_analysis,
              statistics = group_statistics,
              programs = function() group_programs(arguments[-1]))
if (is.na(group) || is.null(tests[[group]])) {
  cat("usage: Rscript test-analysis.R ", paste(names(tests), collapse = "|"),
      " [PROGRAM...]\n", sep = "")
  quit(status = 2)
}
tests[[group]]()
cat(passed, " passed, ", failed, " failed\n", sep = "")
quit(status = if (failed == 0L && passed > 0L) 0L else 1L, save = "no")
