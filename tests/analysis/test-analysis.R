# Tests of the R analysis, by group:
#   Rscript tests/analysis/test-analysis.R reading|failures|analysis|statistics|targets|ranking
#   Rscript tests/analysis/test-analysis.R verdicts|target_verdicts|uniformity|calibration|refusal|membership PROGRAM...
# Each group prints one line per failed check and closes with "N passed, N failed". The
# last three run built programs, given by their paths.

here <- dirname(normalizePath(sub("^--file=", "",
                                  grep("^--file=", commandArgs(FALSE), value = TRUE)[1])))
root <- normalizePath(file.path(here, "..", ".."))
fixtures <- file.path(here, "fixtures")
# The fixture folders' programs: each describes the run of the folder of its name.
fixture_programs <- file.path(here, "fixture-programs")
options(analysis.bin = fixture_programs)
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
  invisible(isTRUE(condition))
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

# Runs the analysis entry script in `directory` on `folders`, after `options`.
run_analysis <- function(directory, folders, options = character()) {
  previous <- setwd(directory)
  on.exit(setwd(previous))
  output <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
                                     c(shQuote(analyse_script), "--bin", shQuote(getOption("analysis.bin")),
                                       options, shQuote(folders)),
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

# The run.json of a fixture folder's run: its program's description with `changes` (a
# value NULL takes the key's value away), complete, no setting changed.
fixture_record <- function(name, changes = list()) {
  record <- c(list(run_id = "0f", complete = TRUE),
              jsonlite::read_json(file.path(fixture_programs, paste0(name, ".json"))))
  record$overrides <- structure(list(), names = character())
  record$files <- c(list("run.json"), record$files)  # a recorded run writes it first
  for (key in names(changes)) record[key] <- list(changes[[key]])
  paste0(jsonlite::toJSON(record, auto_unbox = TRUE, null = "null", digits = NA, pretty = TRUE), "\n")
}

# The log of a fixture folder with the opening line of another scale or target first.
opened_log <- function(path, line) {
  write_file(path, paste0(line, "\n", readChar(path, file.size(path), useBytes = TRUE)))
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

  # The layout's reader and R's parser convert every decimal alike, the longest ones too.
  decimals <- c(sprintf("%f", c(2^53 + 1, .Machine$double.xmax, 1 / 3, 0.1 + 0.2, 5e-7)),
                "123456789.123456789", "0.30000000000000004", "9007199254740993.000000")
  write_file(path, paste0("xlist=c(", paste(decimals, collapse = ",\n"), ")\n"))
  check("long decimals read as R's parser reads them",
        identical(read_rvector_file(path)$vectors$xlist,
                  eval(parse(text = paste0("c(", paste(decimals, collapse = ","), ")")))))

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

  # A folder is read by its description: without run.json, its program's (the folder's
  # name) for the options of its log; with neither, it is refused, naming what is missing.
  directory <- scratch("line", "norm1d-kernel3-14")
  message <- error_of(read_results(file.path(directory, "norm1d-kernel3-14")))
  check("no run.json and no program of the folder's name: refused, naming both",
        grepl("norm1d-kernel3-14 has no run.json, and ", message, fixed = TRUE) &&
          grepl("holds no program 'norm1d-kernel3-14'", message, fixed = TRUE))
  write_file(file.path(directory, "norm1d-kernel3-14", "run.json"), '{"complete": true}\n')
  message <- error_of(read_results(file.path(directory, "norm1d-kernel3-14")))
  check("a run.json without a description: refused",
        grepl("norm1d-kernel3-14/run.json holds no description of its run", message, fixed = TRUE))
  directory <- scratch("line")
  write_file(file.path(directory, "line", "run.json"),
             fixture_record("line", list(grid = list(source = "table", values = 10001L, axes = list(
               list(first = -50, spacing = 0.01, points = 10001L, last = 50))))))
  message <- error_of(read_results(file.path(directory, "line")))
  check("the described sizes: 10001 values in gvals",
        grepl("line/gvals': gvals holds 11 values, 10001 expected", message, fixed = TRUE))
}

# The bytes of `text` compressed as one gzip stream.
gzip_bytes <- function(text) {
  path <- tempfile()
  con <- gzfile(path, "wb")
  writeChar(text, con, eos = NULL)
  close(con)
  readBin(path, "raw", file.size(path))
}

# The failure table of the analysis of one folder: each fixture folder damaged in one way,
# analysed, with the status and the message it must give, grouped by kind. A row whose
# status is "analysed" is a folder that holds R code where the analysis reads text: it is
# analysed as data (status 0), and the marker file that the code would make is never made.
group_failures <- function() {
  directory <- scratch(c("line", "plane", "two-mode"))
  marker <- file.path(directory, "PWNED")
  code <- sprintf('file.create("%s")', marker)
  row <- function(folder, file, damage, expect = NULL, status = "refused")
    list(folder = folder, file = file, damage = damage, expect = expect, status = status)
  cases <- list(
    # files missing, cut or not R-vector files
    row("line", "xlist3", "missing", "missing file 'line/xlist3'"),
    row("line", "gvals", "cut inside a value", "'line/gvals': it is not complete R"),
    row("plane", "xlist2", "cut after the first block", "'plane/xlist2' has no vector xlist2"),
    row("plane", "sigvals", "cut at a line end", "'plane/sigvals': it is not complete R"),
    row("plane", "gvals", "one value short", "'plane/gvals': gvals holds 15 values, 16 expected"),
    row("line", "xvals", "empty", "'line/xvals' has no vector xvals"),
    row("plane", "xlist4", "a word among the values",
        "'plane/xlist4': xlist1 holds something other than numbers"),
    # values the program never writes, and damaged records
    row("line", "xlist3", "a NaN state",
        "'line/xlist3': xlist holds NaN at state 199, where the program writes finite states only: the file is damaged"),
    row("plane", "xvals", "an infinite state",
        "'plane/xvals': xvals2 holds -Inf at state 3, where the program writes finite states only"),
    row("line", "run.json", "cut inside",
        "'line/run.json': it is not valid JSON, so it is damaged (lexical error: invalid string in json text., at '{\"program\": \"line\", \"seed\": 1,')"),
    row("line", "run.json", "with a NUL byte", "'line/run.json': it is damaged (a NUL byte at byte 3)"),
    # compressed files that are damaged, or that expand past what the run's files hold
    row("line", "xlist1", "compressed, with bytes after its stream",
        "'line/xlist1.gz': its gzip trailer gives a size of 1196312908 bytes, more than a file of 200 values takes: it is cut, has bytes after its compressed stream, or is not of this run (not decompressed)"),
    row("line", "xlist1", "compressed, with zeros after its stream",
        "'line/xlist1.gz': its gzip stream holds 2108 bytes, its trailer says 0: the file is cut, or has bytes after its compressed stream, so it is damaged"),
    row("line", "xlist1", "compressed, cut",
        "'line/xlist1.gz': its gzip trailer gives a size of 1452340524 bytes, more than a file of 200 values takes"),
    row("line", "xlist1", "a compression bomb",
        "'line/xlist1.gz': its gzip trailer gives a size of 30000000 bytes, more than a file of 200 values takes"),
    row("line", "xlist1", "a compression bomb with a forged trailer",
        "'line/xlist1.gz': it holds more than 264 lines, more than a file of 200 values can: it is damaged or not of this run (read no further)"),
    row("plane", "xlist1", "a compressed line without end",
        "'plane/xlist1.gz': it holds a line of 320 bytes or more (from byte 1)"),
    # folders whose files parse but are not one complete run
    row("line", "log", "cut before its last line",
        "refused: line is not one complete run: line/log does not end with the run's last line \"Done.\""),
    row("plane", "log", "missing", "refused: plane is not one complete run: no console log 'plane/log'"),
    row("line", "out", "missing", "no run report 'line/out'"),
    row("plane", "out", "empty",
        "'plane/out' is cut short: it lacks the local acceptance estimates, the processor time of every phase, a last line that is complete"),
    row("line", "out", "cut inside its last line",
        "'line/out' is cut short: it lacks a last line that is complete"),
    row("line", "out", "without its last line",
        "'line/out' is cut short: it lacks the processor time of every phase"),
    row("line", "xlist2", "from another run",
        "line/xlist2 moves 92 times in 200 states (46.000%); the log's chain 2 line says 200 states at 48.500%: they are not of one run"),
    row("line", "xlist2", "moving more often than the log says",
        "line/xlist2 moves 101 times in 200 states (50.500%); the log's chain 2 line says 200 states at 48.500%"),
    row("line", "xlist2", "moving less often than the log says, at a fixed scale of 1e-12",
        status = "analysed"),
    row("plane", "xvals", "from another run",
        "'plane/xvals' is not the trajectory of the log's progress lines (first difference at n = 10)"),
    row("line", "out", "from another run",
        "'line/out' gives final beta 0.612345, the log 0.512345: they are not of one run"),
    row("line", "run.json", "saying incomplete", "'line/run.json' says the run did not complete"),
    # files and records of another run than the one the folder's description names
    row("line", "gvals", "left over beside a run that writes none",
        "line/gvals is not a file that this run writes (its description's files): it is left over from another run"),
    row("line", "run.json", "of another scale than the log",
        "'line/run.json' gives the scale learned, line/log fixed=2: they are not of one run"),
    row("line", "run.json", "of other settings than the log",
        "'line/run.json' gives the changed settings C, line/log none: they are not of one run"),
    row("line", "run.json", "of another target parameter than the log",
        "'line/run.json' names the target student-t:df=3, line/log student-t:df=4: they are not of one run"),
    row("line", "provenance.json", "naming another program",
        "'line/run.json' names the program 'line', line/provenance.json 'plane': they are not of one run"),
    row("line", "run.json", "naming another target",
        "'line/run.json' names the target student-t:df=3, line/log the program's own target: they are not of one run"),
    # folders the analysis cannot draw or check: refused with the cause, or drawn with the
    # panel left out and a line that says why
    row("plane", "run.json", "naming a target beyond double precision",
        "its target's definition cannot be computed for the target funnel: its parameter sd=1e+308 takes the arithmetic beyond double precision"),
    row("line", "sigvals", "of NaN scales", status = "analysed",
        expect = "the learned sigma: left out, none of its values is a finite number"),
    row("line", "sigvals", "of scales below the printed precision", status = "analysed",
        expect = "the learned sigma: left out, none of its values is above zero (a scale below 1e-6 prints as 0.000000), so it has no logarithmic axis"),
    # R code where the analysis reads text: refused, or read as data; never run
    row("line", "xlist2", "R code as a value", "'line/xlist2': xlist holds something other than numbers"),
    row("line", "xlist2", "R code as the header", "'line/xlist2': unexpected content"),
    row("line", "xvals", "R code as the trailer", "'line/xvals': unexpected content"),
    row("line", "xvals", "R code in the plotting command", status = "analysed"),
    row("two-mode", "gvals", "R code as the plotted points", status = "analysed"),
    row("two-mode", "gvals", "plotted points of a range of 2e9 values", status = "analysed"),
    row("line", "log", "R code in a line", status = "analysed"),
    row("plane", "out", "R code in a line", status = "analysed"),
    row("line", "run.json", "R code in its fields", status = "analysed"),
    row("plane", "run-summary.rds", "a promise of R code", status = "analysed"),
    row("plane", "run-summary.rds", "an environment", status = "analysed"),
    row("plane", "run-summary.rds", "a closure", status = "analysed"))
  bomb <- strrep("0.000000,\n", 3000000)
  for (case in cases) {
    # each in a folder of the fixture's name, whose program describes it
    folder <- file.path(paste0(case$folder, "-", case$file, "-", gsub("[ ,]+", "-", case$damage)), case$folder)
    dir.create(file.path(directory, folder), recursive = TRUE)
    file.copy(list.files(file.path(fixtures, case$folder), full.names = TRUE),
              file.path(directory, folder))
    path <- file.path(directory, folder, case$file)
    text <- if (file.exists(path)) readChar(path, file.size(path), useBytes = TRUE) else ""
    forged <- function(bytes, size) {
      bytes[length(bytes) - 3:0] <- as.raw(size %/% 256^(0:3) %% 256)  # little-endian
      bytes
    }
    damaged <- switch(case$damage,
      "missing" = NULL,
      "cut before its last line" = sub("Done.\n$", "", text),
      "cut inside its last line" = substr(text, 1, nchar(text) - 10),
      "without its last line" = sub("[^\n]*\n$", "", text),
      "from another run" = switch(case$file,
        xlist2 = readChar(file.path(fixtures, "line", "xlist4"), 1e6, useBytes = TRUE),
        xvals = sub("0.770110", "0.770111", text, fixed = TRUE),
        out = sub("final beta = 0.512345", "final beta = 0.612345", text, fixed = TRUE)),
      # a state of the chain set apart from both its neighbours, as six more moves would
      "moving more often than the log says" = {
        lines <- strsplit(text, "\n")[[1]]
        for (k in c(20, 60, 100)) lines[k] <- sub("[0-9]+,$", "123456,", lines[k])
        paste0(paste(lines, collapse = "\n"), "\n\n")
      },
      "moving less often than the log says, at a fixed scale of 1e-12" = {
        write_file(file.path(directory, folder, "run.json"),
                   fixture_record("line", list(scale = "fixed=1e-12", fixed_scale = 1e-12)))
        opened_log(file.path(directory, folder, "log"),
                   "Scale: fixed=1e-12 (sigma = 1e-12 everywhere; no adaptation run, its uniforms skipped).")
        readChar(file.path(fixtures, "line", "xlist4"), 1e6, useBytes = TRUE)
      },
      "naming a target beyond double precision" = {
        log <- file.path(directory, folder, "log")
        write_file(log, paste0("Target: funnel (sd = 1e+308; the scale model as defined).\n",
                               readChar(log, file.size(log), useBytes = TRUE)))
        fixture_record("plane", list(target = list(name = "funnel", parameters = list(sd = 1e308),
          coordinates = list(list(mean = 0, sd = 1e308), list(mean = 0, sd = NULL)), defined = "standard-normal")))
      },
      "of NaN scales" = gsub("[0-9]+[.][0-9]+", "nan", text),
      "of scales below the printed precision" = gsub("[0-9]+[.][0-9]+", "0.000000", text),
      "saying incomplete" = fixture_record("line", list(complete = FALSE)),
      "cut inside" = '{"program": "line", "seed": 1, "complete": tr',
      "with a NUL byte" = list(bytes = charToRaw('{" }'), at = 3),
      "left over beside a run that writes none" = {
        write_file(file.path(directory, folder, "run.json"),
                   fixture_record("line", list(files = list("run.json", "xvals", "xlist1", "xlist2", "xlist3",
                                                            "xlist4", "xlist5", "out"), grid = NULL)))
        text
      },
      "of another scale than the log" = {
        opened_log(file.path(directory, folder, "log"),
                   "Scale: fixed=2 (sigma = 2 everywhere; no adaptation run, its uniforms skipped).")
        fixture_record("line")
      },
      "of other settings than the log" = fixture_record("line", list(overrides = list(C = "0.1"))),
      "of another target parameter than the log" = {
        opened_log(file.path(directory, folder, "log"), "Target: student-t (df = 4; the scale model as defined).")
        fixture_record("line", list(target = list(name = "student-t", parameters = list(df = 3),
          coordinates = list(list(mean = 0, sd = 1.7320508075688772)), defined = "standard-normal")))
      },
      "naming another program" = {
        write_file(file.path(directory, folder, "run.json"), fixture_record("line"))
        '{"program": "plane", "engine": "local"}\n'
      },
      "naming another target" = fixture_record("line", list(target = list(name = "student-t",
        parameters = list(df = 3), coordinates = list(list(mean = 0, sd = 1.7320508075688772)),
        defined = "standard-normal"))),
      "cut inside a value" = substr(text, 1, 40),
      "cut after the first block" = sub("xlist2=c\\(.*", "", text),
      "cut at a line end" = sub("\n[^\n]*\\)\n$", "\n", text),
      "one value short" = sub(",\n[^\n]*\\)\n$", ")\n", text),
      "empty" = "",
      "a word among the values" = sub(",\n", ",\nNaN_here,\n", text),
      "a NaN state" = sub("\n[^\n]*,\n([^\n]*\\)\n\n)$", "\nnan,\n\\1", text),  # state 199
      "an infinite state" = sub("(xvals2 = c\\([^\n]*\n[^\n]*\n)[^\n]*,", "\\1-inf,", text),
      "compressed, with bytes after its stream" = list(gz = c(gzip_bytes(text), charToRaw("TRAILING"))),
      "compressed, with zeros after its stream" = list(gz = c(gzip_bytes(text), raw(64))),
      "compressed, cut" = list(gz = head(gzip_bytes(text), -100)),
      "a compression bomb" = list(gz = gzip_bytes(bomb)),
      "a compression bomb with a forged trailer" = list(gz = forged(gzip_bytes(bomb), nchar(text))),
      "a compressed line without end" = list(gz = forged(gzip_bytes(strrep("1", 3e7)), nchar(text))),
      "R code as a value" = sub("xlist=c(", paste0("xlist=c(", code, ",\n"), text, fixed = TRUE),
      "R code as the header" = sub("xlist=c(", paste0(code, "=c("), text, fixed = TRUE),
      "R code as the trailer" = sub("hist(xvals)", code, text, fixed = TRUE),
      "R code in the plotting command" = sub("hist(xvals)", paste0("hist(", code, ")"), text,
                                             fixed = TRUE),
      "R code as the plotted points" = sub("plot(((-5:5)/1)", paste0("plot((", code, ")"), text,
                                           fixed = TRUE),
      "plotted points of a range of 2e9 values" = sub("plot(((-5:5)/1)", "plot(((-1e9:1e9)/1)",
                                                      text, fixed = TRUE),
      "R code in a line" = sub("\n", paste0("\n", code, "\nsystem('touch ", marker, "')\n"), text,
                               fixed = TRUE),
      "R code in its fields" = fixture_record("line", list(run_id = code, evaluation = code,
        build = list(version = code, options = code), started = code)),
      "a promise of R code" = local({
        e <- new.env()
        delayedAssign("row", eval(parse(text = code)), assign.env = e)
        e
      }),
      "an environment" = local({
        e <- new.env()
        delayedAssign("value", eval(parse(text = code)), assign.env = e)
        list(row = e, local = e, curve = e)
      }),
      "a closure" = structure(list(row = function() eval(parse(text = code))), class = "data.frame"))
    if (is.null(damaged)) {
      file.remove(path)
    } else if (is.character(damaged)) {
      write_file(path, damaged)
    } else if (is.list(damaged) && is.raw(damaged$bytes)) {
      damaged$bytes[damaged$at] <- as.raw(0)
      writeBin(damaged$bytes, path)
    } else if (is.list(damaged) && is.raw(damaged$gz)) {
      file.remove(path)
      writeBin(damaged$gz, paste0(path, ".gz"))
    } else {
      saveRDS(damaged, path)
    }
    run <- run_analysis(directory, folder)
    name <- paste0(case$folder, " with ", case$file, " ", case$damage)
    check(paste0(name, ": no code run"), !file.exists(marker))
    if (case$status == "analysed") {
      check(paste0(name, ": analysed as data"),
            run$status == 0 && file.exists(file.path(directory, folder, "diagnostics.csv")) &&
              (is.null(case$expect) || case$expect %in% run$output))
      if (run$status != 0) cat("  got: ", run$output[length(run$output)], "\n", sep = "")
      next
    }
    expected <- sub(paste0("refused: ", case$folder, " "), paste0("refused: ", folder, " "),
                    gsub(paste0(case$folder, "/"), paste0(folder, "/"),
                         gsub("'", "", case$expect, fixed = TRUE), fixed = TRUE), fixed = TRUE)
    check(paste0(name, ": non-zero status"), run$status != 0)
    check(paste0(name, ": message names it"),
          any(grepl(paste0("analysis of ", folder, " failed: "), run$output, fixed = TRUE) &
                grepl(expected, gsub("'", "", run$output, fixed = TRUE), fixed = TRUE)))
    if (!any(grepl(expected, gsub("'", "", run$output, fixed = TRUE), fixed = TRUE)))
      cat("  expected: ", expected, "\n  got: ", run$output[length(run$output)], "\n", sep = "")
    check(paste0(name, ": no diagnostics"),
          !file.exists(file.path(directory, folder, "diagnostics.csv")))
  }
  run <- run_analysis(directory, c("no-such-folder", "line"))
  check("a missing folder fails, the next folder is still analysed",
        run$status == 1 && any(grepl("no results folder 'no-such-folder'", run$output)) &&
          file.exists(file.path(directory, "line", "diagnostics.csv")))
  study_failures()
}

# The failure table of a study's tables: a study of two runs (the line and plane fixtures),
# each analysed by analyse-run.R with R code in its provenance's host, then a run's summary
# replaced by a crafted one, or R code put into every text field of the plan, and the
# tables made again. Serialized R objects are never read; a summary that is not a run
# summary is refused; text is data. The marker file that the code would make is never made.
study_failures <- function() {
  results <- tempfile("study-failures-")
  dir.create(results)
  marker <- file.path(results, "PWNED")
  code <- sprintf('file.create("%s")', marker)
  rscript <- file.path(R.home("bin"), "Rscript")
  script <- function(name) file.path(root, "analysis", "study", name)
  runs <- c(line = "line/learned/seed-1", plane = "plane/learned/seed-1")
  for (name in names(runs)) {
    folder <- file.path(results, runs[[name]])
    dir.create(folder, recursive = TRUE)
    file.copy(list.files(file.path(fixtures, name), full.names = TRUE), folder)
    write_file(file.path(folder, "run.json"), fixture_record(name))
    write_file(file.path(folder, "provenance.json"), paste0(
      '{"engine": "local", "job_id": "", "host": ', deparse(code), ', "processor": "P", ',
      '"glibc": "glibc 2.36", "glibc_tunables": "", "math_variant": "fma", "threads": 1, ',
      '"wall_seconds": 0.5, "processor_seconds": 0.5}\n'))
  }
  plan <- function(study = "crafted", text = NULL) {
    entry <- function(name) paste0(
      '{"program": ', deparse(if (is.null(text)) name else paste0(text, "; ", name)), ', "variant": ',
      deparse(if (is.null(text)) "learned" else text), ', "options": [',
      if (!is.null(text)) deparse(text), '], "seed": 1, "folder": "', runs[[name]], '"}')
    write_file(file.path(results, "plan.json"), paste0(
      '{"study": ', deparse(study), ', "runs": [', entry("line"), ", ", entry("plane"), "]}\n"))
  }
  plan()
  previous <- setwd(results)
  analysed <- vapply(runs, function(folder)
    is.null(attr(suppressWarnings(system2(rscript, c(shQuote(script("analyse-run.R")), folder),
                                          stdout = TRUE, stderr = TRUE)), "status")), TRUE)
  setwd(previous)
  check("study: each run analysed, R code in its provenance read as text",
        all(analysed) && !file.exists(marker))
  aggregate <- function() {
    output <- suppressWarnings(system2(rscript, c(shQuote(script("aggregate.R")), shQuote(results)),
                                       stdout = TRUE, stderr = TRUE))
    list(status = if (is.null(attr(output, "status"))) 0L else attr(output, "status"),
         output = output)
  }
  summary_path <- file.path(results, runs[["line"]], "run-summary.json")
  old_path <- file.path(results, runs[["line"]], "run-summary.rds")
  summary_text <- readChar(summary_path, file.size(summary_path), useBytes = TRUE)
  curve_path <- file.path(results, runs[["line"]], "run-curve.bin")
  curve_bytes <- readBin(curve_path, "raw", file.size(curve_path))
  write_bytes <- function(path, bytes) {
    con <- file(path, "wb")
    writeBin(bytes, con)
    close(con)
  }
  promise <- function(wrap) {
    e <- new.env()
    delayedAssign("row", eval(parse(text = code)), assign.env = e)
    wrap(e)
  }
  cases <- list(
    list(summary = "an .rds of a promise", rds = promise(identity),
         expect = "is a run summary of an earlier analysis, kept as serialized R objects, which the analysis does not read"),
    list(summary = "an .rds of environments", rds = promise(function(e) list(row = e, local = e, curve = e)),
         expect = "analyse the run again to write run-summary.json: Rscript analysis/study/analyse-run.R"),
    list(summary = "an .rds of a closure",
         rds = list(row = function() eval(parse(text = code)), local = NULL, curve = NULL),
         expect = "is a run summary of an earlier analysis"),
    list(summary = "cut", text = substr(summary_text, 1, 200),
         expect = "run-summary.json': it is not valid JSON, so it is damaged"),
    list(summary = "with R code where a number belongs",
         text = sub('"threads": 1', paste0('"threads": ', deparse(code)), summary_text, fixed = TRUE),
         expect = "run-summary.json': row's threads is not a value of type integer: it is damaged or not a run summary"),
    list(summary = "with a column of a type R cannot hold",
         text = sub('"threads": "integer"', '"threads": "closure"', summary_text, fixed = TRUE),
         expect = "run-summary.json': columns is not an object of the types character, numeric, integer, logical"),
    list(summary = "without its curve's g",
         text = sub('"g": "run-curve.bin"', '"h": 1', summary_text, fixed = TRUE),
         expect = "run-summary.json': curve is not the columns x and g, or x1, x2 and g"),
    list(summary = "naming another file for its curve's g",
         text = sub('"g": "run-curve.bin"', '"g": "../../plan.json"', summary_text, fixed = TRUE),
         expect = "run-summary.json': curve's g is not the file run-curve.bin"),
    list(summary = "whose curve's g is cut short", curve = curve_bytes[-1],
         expect = paste0("run-curve.bin': it holds ", length(curve_bytes) - 1, " bytes, not the 8 ",
                         "of each of the curve's ", length(curve_bytes) / 8, " points")))
  for (case in cases) {
    if (!is.null(case$rds)) {
      file.remove(summary_path)
      saveRDS(case$rds, old_path)
    } else if (!is.null(case$curve)) {
      write_bytes(curve_path, case$curve)
    } else {
      write_file(summary_path, case$text)
    }
    run <- aggregate()
    name <- paste0("study with a run summary ", case$summary)
    check(paste0(name, ": no code run"), !file.exists(marker))
    check(paste0(name, ": refused, the file and the cause named"),
          run$status != 0 && any(grepl(case$expect, run$output, fixed = TRUE)))
    if (!any(grepl(case$expect, run$output, fixed = TRUE)))
      cat("  expected: ", case$expect, "\n  got: ", tail(run$output, 1), "\n", sep = "")
    if (file.exists(old_path)) file.remove(old_path)
    write_file(summary_path, summary_text)
    write_bytes(curve_path, curve_bytes)
  }
  # R code, and HTML that would run a script where the page is opened
  markup <- paste0(code, " <img src=x onerror=alert(1)> | *b* `c`")
  plan(study = markup, text = markup)
  run <- aggregate()
  check("study with R code in every text field of its plan and summaries: made, nothing run",
        run$status == 0 && !file.exists(marker) &&
          file.exists(file.path(results, "report.html")) &&
          all(read.csv(file.path(results, "runs.csv"), stringsAsFactors = FALSE)$host == code))
  page <- if (file.exists(file.path(results, "report.html")))
    paste(readLines(file.path(results, "report.html"), warn = FALSE), collapse = "\n") else ""
  check("study with HTML in its names: the page shows it as text, no element of it",
        !grepl("<img src=x", page, fixed = TRUE) &&
          grepl("&lt;img src=x onerror=alert(1)&gt; | *b* `c`", page, fixed = TRUE))
  if (run$status != 0 || file.exists(marker)) cat(tail(run$output, 3), sep = "\n")
}

expected_files <- list(
  line = c("g.png", "sigma.png", "trajectory.png", "adaptation.png",
           paste0("chain", 1:5, "-trace.png"), paste0("chain", 1:5, "-histogram.png"),
           "overview.png"),
  "two-mode" = c("g.png", "sigma.png", "adaptation.png", paste0("chain", 1:5, "-trace.png"),
                 paste0("chain", 1:5, "-histogram.png"), "overview.png"),
  plane = c("g.png", "sigma.png", "trajectory.png", "adaptation.png",
            paste0("chain", 1:5, "-scatter.png"), "trace.png", "overview.png"),
  "plane-no-grid" = c("trajectory.png", "adaptation.png", paste0("chain", 1:5, "-scatter.png"),
                      "trace.png", "overview.png"))

group_analysis <- function() {
  directory <- scratch()
  folders <- names(expected_files)
  inputs <- lapply(folders, function(f) list.files(file.path(directory, f)))
  run <- run_analysis(directory, folders)
  check("analysis of the four fixture kinds exits 0", run$status == 0)
  if (run$status != 0) cat(run$output, sep = "\n")
  for (i in seq_along(folders)) {
    folder <- folders[i]
    written <- setdiff(list.files(file.path(directory, folder)), inputs[[i]])
    expected <- c(expected_files[[folder]], "joint.csv", "diagnostics.csv", "diagnostics.txt")
    check(paste0(folder, ": writes exactly the expected files"),
          setequal(written, expected))
    pngs <- file.path(directory, folder, expected_files[[folder]])
    check(paste0(folder, ": every PNG is a valid image"), all(vapply(pngs, is_png, TRUE)))
    check(paste0(folder, ": one progress line per file written"),
          all(vapply(expected, function(f) sum(run$output == paste0("writing ", folder, "/", f)),
                     0L) == 1))
    table <- read.csv(file.path(directory, folder, "diagnostics.csv"), stringsAsFactors = FALSE)
    coordinates <- if (startsWith(folder, "plane")) c("x1", "x2") else "x"
    check(paste0(folder, ": diagnostics columns"),
          identical(names(table), c(diagnostic_columns, probability_columns)))
    check(paste0(folder, ": a row per chain and coordinate, then one over all chains"),
          identical(paste(table$chain, table$coordinate),
                    paste(rep(c(1:5, "all"), length(coordinates)),
                          rep(coordinates, each = 6))))
    length <- if (folder == "two-mode") 10 else 200
    check(paste0(folder, ": the default warm-up, a tenth, drops the same states everywhere"),
          all(table$warmup == length / 10) &&
            all(table$draws == ifelse(table$chain == "all", 5, 1) * length * 9 / 10))
    pooled <- table[table$chain == "all", ]
    check(paste0(folder, ": R-hat, bulk and tail ESS, KS and the quantile z-scores on the ",
                 "pooled rows only"),
          all(is.finite(pooled$rhat) & is.finite(pooled$ess_bulk) &
                is.finite(pooled$ess_tail) & is.finite(pooled$ks_distance)) &&
            any(is.finite(as.matrix(pooled[probability_columns]))) &&
            all(is.na(table$rhat[table$chain != "all"])) &&
            all(is.na(as.matrix(table[table$chain != "all", probability_columns]))))
    joint <- read.csv(file.path(directory, folder, "joint.csv"), stringsAsFactors = FALSE)
    check(paste0(folder, ": joint.csv holds E[x1 x2] in the plane, nothing on the line"),
          identical(names(joint), joint_columns) &&
            if (startsWith(folder, "plane")) identical(joint$functional, "x1 x2") &&
              joint$exact == 0 && is.finite(joint$z) else nrow(joint) == 0)
    text <- readLines(file.path(directory, folder, "diagnostics.txt"))
    check(paste0(folder, ": diagnostics.txt says what was dropped and gives the verdict"),
          any(startsWith(text, sprintf("Warm-up: the first %d of each chain's %d states dropped",
                                       length / 10, length))) &&
            any(startsWith(text, "Verdict: ")) &&
            any(startsWith(text, "Every chain's mean within 6 MCSE of ")))
  }
  # The same folders with their chain and grid files compressed, as a finished study leaves
  # them (FILE.gz, no FILE): the same diagnostics; a cut compressed file is named.
  packed <- scratch()
  for (path in list.files(packed, "^(gvals|sigvals|xvals|xlist[0-9])$", recursive = TRUE,
                          full.names = TRUE)) {
    con <- gzfile(paste0(path, ".gz"), "wb")
    writeBin(readBin(path, "raw", file.size(path)), con)
    close(con)
    file.remove(path)
  }
  run <- run_analysis(packed, folders)
  check("compressed folders: analysed, exit status 0", run$status == 0)
  check("compressed folders: the .gz files are read",
        "reading plane/xlist1.gz" %in% run$output && "reading two-mode/gvals.gz" %in% run$output)
  for (folder in folders)
    check(paste0(folder, " compressed: the same diagnostics.csv as plain"),
          identical(readLines(file.path(packed, folder, "diagnostics.csv")),
                    readLines(file.path(directory, folder, "diagnostics.csv"))))
  path <- file.path(packed, "line", "xlist2.gz")
  writeBin(readBin(path, "raw", file.size(path))[seq_len(file.size(path) %/% 2)], path)
  run <- run_analysis(packed, "line")
  check("a cut compressed chain file: exit status 1, the file named",
        run$status == 1 && any(grepl("cannot read 'line/xlist2.gz'", run$output, fixed = TRUE)))
  # A study's run folder, PROGRAM/VARIANT/seed-N: the files and sizes its record
  # describes (a fixed scale writes no grid files and no trajectory), the program its place's.
  study_run <- function(folder, record) {
    dir.create(file.path(directory, folder), recursive = TRUE)
    file.copy(list.files(file.path(fixtures, "line"), full.names = TRUE),
              file.path(directory, folder))
    write_file(file.path(directory, folder, "run.json"), record)
  }
  fixed <- "line/scale-fixed/seed-1"
  files <- list("xlist1", "xlist2", "xlist3", "xlist4", "xlist5", "out")
  study_run(fixed, fixture_record("line", list(scale = "fixed=2.38", fixed_scale = 2.38, grid = NULL,
                                               files = c(list("run.json"), files))))
  opened_log(file.path(directory, fixed, "log"),
             "Scale: fixed=2.38 (sigma = 2.38 everywhere; no adaptation run, its uniforms skipped).")
  file.remove(file.path(directory, fixed, c("gvals", "sigvals", "xvals")))
  run <- run_analysis(directory, fixed)
  check("a study's fixed-scale run of a line program: analysed without grid or trajectory",
        run$status == 0 && file.exists(file.path(directory, fixed, "diagnostics.csv")))
  other <- "plane/as-defined/seed-2"
  study_run(other, fixture_record("line"))
  run <- run_analysis(directory, other)
  check("a study's run whose record names another program than its place: refused, naming it",
        run$status == 1 && any(grepl("seed-2/run.json names the program 'line', not plane, the program of its place",
                                     run$output, fixed = TRUE)))
  line <- read.csv(file.path(directory, "line", "diagnostics.csv"), stringsAsFactors = FALSE)
  check("line: acceptance of each chain from the log",
        identical(line$acceptance_source[1:5], rep("log", 5)) &&
          identical(line$acceptance_rate[1:5], read_log(file.path(directory, "line"),
                                                        identity)$chain_acceptance))
  # --warmup sets the states dropped; a warm-up that leaves fewer than 100 states is refused.
  run <- run_analysis(directory, "line", c("--warmup", "50"))
  table <- read.csv(file.path(directory, "line", "diagnostics.csv"), stringsAsFactors = FALSE)
  text <- readLines(file.path(directory, "line", "diagnostics.txt"))
  check("--warmup 50: every row keeps the last 150 states, and the text says so",
        run$status == 0 && all(table$warmup == 50) && all(table$draws[1:5] == 150) &&
          any(grepl("the first 50 of each chain's 200 states dropped (set with --warmup)",
                    text, fixed = TRUE)))
  run <- run_analysis(directory, "line", "--warmup=101")
  check("--warmup 101 of 200 states: the folder is refused with status 1",
        run$status == 1 &&
          any(grepl("leaves 99 of the 200 states of each chain in line; at least 100 must remain",
                    run$output, fixed = TRUE)))
  for (arguments in list(c("--warmup", "x", "line"), c("--warmup"), c("--warmup=-1", "line"),
                         c("--warmup", "1", "--warmup", "2", "line"))) {
    run <- run_analysis(directory, character(), arguments)
    check(paste0("analyse.R ", paste(arguments, collapse = " "), ": status 2 and the usage"),
          run$status == 2 && any(grepl("--warmup needs one whole number", run$output)))
  }
  check("no Rplots.pdf in the working directory or any folder",
        length(list.files(directory, "^Rplots", recursive = TRUE)) == 0)
}

group_statistics <- function() {
  # The colour maps of g and sigma: every colour inside sRGB on a fine path (hcl without
  # fixup gives NA for one outside, so a clipped channel cannot hide), and at the 101 colours
  # drawn the lightness as written, read back from the hex codes, rising along the
  # sequential map and falling away from 0 on each side of the diverging map, whose middle
  # is its lightest and whose ends are equally dark. (At 1001 colours the steps are below
  # what 8 bits a channel resolve.)
  check("colour maps along 1001 points: every colour in sRGB, none clipped",
        !anyNA(sequential_colours(1001)) && !anyNA(diverging_colours(1001)))
  lightness <- function(colours)
    grDevices::convertColor(t(grDevices::col2rgb(colours)) / 255, "sRGB", "Luv")[, 1]
  check("sequential map of 101 colours: its lightness rises all along",
        all(diff(lightness(sequential_colours(101))) > 0))
  l <- lightness(diverging_colours(101))
  check("diverging map of 101 colours: lightest at 0, darker step by step on each side",
        which.max(l) == 51 && all(diff(l[1:51]) > 0) && all(diff(l[51:101]) < 0) &&
          abs(l[1] - l[101]) < 3)
  # A map fills its box at one unit to one unit: the axes' limits are the window's (within
  # the grid's cells, each point the centre of a cell; the whole grid where the window holds
  # fewer than two points on an axis) and the plot region has their shape, so that no
  # stripe of the box is left without map. The axes as the grid files give them, the last
  # point two spacings beyond the others.
  axes <- list(c(0:10, 12), c(0:6, 8))
  map <- list(axes = axes)
  scale <- list(values = seq_len(12 * 8), zlim = c(1, 96), colours = sequential_colours(11))
  device <- tempfile(fileext = ".png")
  grDevices::png(device, width = 1400, height = 500)
  graphics::layout(matrix(1:4, 1))
  for (case in list(
    list("the whole grid", NULL, c(-0.5, 10.5), c(-0.5, 6.5)),
    list("a window inside it", list(x1 = c(2.2, 5.8), x2 = c(1, 4.6)), c(2.2, 5.8), c(1, 4.6)),
    list("a window beyond it, cut to its cells", list(x1 = c(-5, 3), x2 = c(4, 12)),
         c(-0.5, 3), c(4, 6.5)),
    list("a window between two points: the whole grid", list(x1 = c(2.2, 2.8), x2 = c(1, 4)),
         c(-0.5, 10.5), c(-0.5, 6.5)))) {
    panel_par()
    drawn <- draw_plane_map(map, scale, case[[2]], case[[1]])
    usr <- graphics::par("usr")
    pin <- graphics::par("pin")
    check(paste0("map of ", case[[1]], ": axes on its limits, the region of their shape"),
          isTRUE(all.equal(drawn, list(x1 = case[[3]], x2 = case[[4]]))) &&
            max(abs(usr - c(case[[3]], case[[4]]))) < 1e-12 &&
            abs(pin[1] / pin[2] - diff(case[[3]]) / diff(case[[4]])) < 1e-9)
  }
  grDevices::dev.off()
  unlink(device)
  # Rank histograms count from 0, up past the highest bar and the band: flat chains, and a
  # chain below the others, whose draws all fall in the lowest bins.
  set.seed(2)
  for (case in list(list("flat chains", 0), list("a chain off by itself", -10))) {
    chains <- lapply(1:4, function(k) cbind(x = rnorm(3000) + if (k == 1) case[[2]] else 0))
    ranked <- rank_counts(list(chains = chains), "x", 1:4, 1000)
    limits <- rank_limits(ranked$counts, ranked$band)
    check(paste0("rank histograms of ", case[[1]], ": the axis from 0 past every bar and the band"),
          limits[1] == 0 && limits[2] > max(ranked$counts, ranked$band))
  }
  # KS distance against values worked out by hand: for sorted draws x_i,
  # D = max_i max(i/n - F(x_i), F(x_i) - (i-1)/n).
  check("KS of (-1, 0, 1) from N(0,1) is 1/3 - Phi(-1)",
        abs(ks_test(cbind(c(1, -1, 0)), pnorm, 1)$distance - (1 / 3 - pnorm(-1))) < 1e-15)
  check("KS with ties: (0, 0, 0, 0) from N(0,1) is 1/2",
        ks_test(cbind(c(0, 0, 0, 0)), pnorm, 1)$distance == 0.5)
  check("KS at lag 2 of two chains takes states 1, 3 of each",
        ks_test(cbind(c(-1, 9, 1), c(0, 9, 9)), pnorm, 2)$draws == 4 &&
          abs(ks_test(cbind(c(-1, 9, 1), c(0, 9, 9)), pnorm, 2)$distance -
                max(abs(ecdf(c(-1, 1, 0, 9))(c(-1, 0, 1, 9)) - pnorm(c(-1, 0, 1, 9))),
                    abs(c(0, 0.25, 0.5, 0.75) - pnorm(c(-1, 0, 1, 9))))) < 1e-15)

  # The lag of the KS test: for AR(1) chains x_t = 0.9 x_{t-1} + e_t the autocorrelation at
  # lag k is 0.9^k, below 0.01 from k = 44 on (that of |x - median| falls faster, as 0.81^k).
  set.seed(1)
  ar <- vapply(1:5, function(k) as.numeric(stats::filter(rnorm(40000), 0.9, "recursive")),
               numeric(40000))
  check("autocorrelation by FFT equals stats::acf to 1e-12",
        max(abs(autocorrelation(ar[, 1], 50) -
                  stats::acf(ar[, 1], lag.max = 50, plot = FALSE)$acf[, 1, 1])) < 1e-12)
  lag <- ks_lag(ar)
  check(paste0("KS lag of AR(1) chains with coefficient 0.9 is about 44 (", lag, ")"),
        lag >= 38 && lag <= 52)
  check("KS lag of independent draws is 1", ks_lag(matrix(rnorm(50000), ncol = 5)) == 1)
  check("KS lag of constant chains is capped at a tenth of their length",
        ks_lag(matrix(1, 500, 5)) == 50)

  # R-hat and bulk ESS with ranks formed once are posterior's own.
  convergence <- pooled_convergence(ar)
  check("pooled R-hat, bulk and tail ESS equal posterior's rhat, ess_bulk, ess_tail",
        abs(convergence$rhat - posterior::rhat(ar)) < 1e-12 &&
          abs(convergence$ess_bulk - posterior::ess_bulk(ar)) < 1e-9 &&
          convergence$ess_tail == posterior::ess_tail(ar))

  # The two-mode target's distribution.
  check("two-mode cdf is 1/2 at the valley 5", abs(two_mode_cdf(5) - 0.5) < 1e-15)
  check("two-mode cdf is symmetric about 5",
        max(abs(two_mode_cdf(5 + c(0.5, 3, 7)) + two_mode_cdf(5 - c(0.5, 3, 7)) - 1)) < 1e-15)
  check("two-mode density integrates to 1 and has mean 5",
        abs(integrate(two_mode_density, -Inf, Inf)$value - 1) < 1e-8 &&
          abs(integrate(function(x) x * two_mode_density(x), -20, 30)$value - 5) < 1e-8)
  check("two-mode sd is sqrt(26) to 1e-12 (the left-out tails hold next to nothing)",
        abs(target_definition("ex2-two-modes", dimension = 1)$coordinates$x$sd - sqrt(26)) < 1e-12)
  check("two-mode cdf is the integral of its density",
        abs(integrate(two_mode_density, -Inf, 7.5)$value - two_mode_cdf(7.5)) < 1e-8)

  # Mode shares and z-scores on the two-mode fixture, without warm-up: chain k has 0, 3, 5,
  # 8, 10 of its ten states at 10.25 + i/100 and the rest at -0.25 + i/100 (i = 0..9).
  results <- read_results(file.path(fixtures, "two-mode"))
  table <- diagnostics_table(results, 0)
  chains <- table[table$chain != "all", ]
  upper <- c(0, 3, 5, 8, 10)
  check("share of each chain's states in the mode at 10",
        identical(chains$share_mode_10, upper / 10) &&
          identical(chains$share_mode_0, (10 - upper) / 10))
  check("pooled share in the mode at 10 is 26/50",
        table$share_mode_10[table$chain == "all"] == 26 / 50)
  means <- (10.25 * upper - 0.25 * (10 - upper)) / 10 + 0.045
  check("chain means as worked out", max(abs(chains$mean - means)) < 1e-12)
  check("z-scores are (mean - 5) / MCSE and (sd - sqrt(26)) / MCSE of the sd",
        max(abs(chains$z_mean - (means - 5) / chains$mcse_mean)) < 1e-12 &&
          max(abs(chains$z_sd - (chains$sd - sqrt(26)) / chains$mcse_sd)) < 1e-12 &&
          all(chains$target_mean == 5))
  check("chains that move at once stay one state at their start",
        all(chains$states_at_start == 1))

  # The verdict: its outcome, and each failing chain, coordinate or functional by check.
  # Chains of 1000 states, a tenth dropped: 900 retained draws each.
  row <- function(chain, coordinate, z_mean = 0, z_sd = 0, start = 1, rhat = NA,
                  ess = NA, z_p = if (chain == "all") 0 else NA) {
    cbind(data.frame(chain = chain, coordinate = coordinate, warmup = 100,
                     draws = if (chain == "all") 1800 else 900, z_mean = z_mean, z_sd = z_sd,
                     states_at_start = start, rhat = rhat, ess_bulk = ess, ess_tail = ess),
          as.data.frame(setNames(as.list(rep(z_p, length(probability_columns))),
                                 probability_columns)))
  }
  sound <- rbind(row("1", "x1"), row("2", "x1"), row("1", "x2"), row("2", "x2"),
                 row("all", "x1", rhat = 1.001, ess = 5000),
                 row("all", "x2", rhat = 1.001, ess = 5000))
  joint <- data.frame(functional = "x1 x2", statistic = "mean", exact = 0, estimate = 0,
                      mcse = 0.01, z = 0, draws = 1800)
  check("sound chains pass every check",
        identical(mixing_verdict(sound, joint)$outcome, "pass"))
  faults <- list(
    list(what = "a pooled mean at 4 MCSE", set = function(t, j) { t$z_mean[5] <- -4; list(t, j) },
         check = "pooled_mean", names = "x1"),
    list(what = "a pooled sd just below 4 MCSE", set = function(t, j) { t$z_sd[6] <- 3.99; list(t, j) },
         check = NULL),
    list(what = "two pooled quantiles beyond 4 MCSE", set = function(t, j) {
      t$z_p5[6] <- 4.5; t$z_p95[6] <- NaN; list(t, j) },
      check = "pooled_quantile", names = "x2 at 5%, 95%"),
    list(what = "the joint check at 4 MCSE", set = function(t, j) { j$z <- 4; list(t, j) },
         check = "joint", names = "x1 x2 mean"),
    list(what = "a chain's mean at 6 MCSE", set = function(t, j) { t$z_mean[2] <- -6; list(t, j) },
         check = "mean", names = "chain 2 x1"),
    list(what = "a chain's mean just below 6 MCSE", set = function(t, j) { t$z_mean[2] <- 5.99; list(t, j) },
         check = NULL),
    list(what = "two chains' sds beyond 6", set = function(t, j) { t$z_sd[c(1, 4)] <- c(7, -9); list(t, j) },
         check = "sd", names = c("chain 1 x1", "chain 2 x2")),
    list(what = "no MCSE of a chain's mean", set = function(t, j) { t$z_mean[3] <- NaN; list(t, j) },
         check = "mean", names = "chain 1 x2"),
    list(what = "a start beyond the warm-up", set = function(t, j) {
      t$states_at_start[c(2, 4)] <- 101; list(t, j) }, check = "start", names = "chain 2"),
    list(what = "a start as long as the warm-up", set = function(t, j) {
      t$states_at_start[2] <- 100; list(t, j) }, check = NULL),
    list(what = "R-hat at 1.01", set = function(t, j) { t$rhat[6] <- 1.01; list(t, j) },
         check = "rhat", names = "x2", outcome = "not enough draws"),
    list(what = "tail ESS below 400 per chain", set = function(t, j) { t$ess_tail[5] <- 799; list(t, j) },
         check = "ess", names = "x1", outcome = "not enough draws"))
  for (fault in faults) {
    changed <- fault$set(sound, joint)
    verdict <- mixing_verdict(changed[[1]], changed[[2]])
    failing <- names(Filter(length, verdict$failures))
    outcome <- if (is.null(fault$check)) "pass" else if (is.null(fault$outcome)) "fail"
               else fault$outcome
    check(paste0("verdict with ", fault$what, ": ", outcome,
                 if (!is.null(fault$check)) paste(",", fault$check, "alone")),
          identical(verdict$outcome, outcome) &&
            (is.null(fault$check) || identical(failing, fault$check) &&
               identical(verdict$failures[[fault$check]], fault$names)))
  }
  no_warmup <- sound
  no_warmup$warmup <- 0
  no_warmup$states_at_start[1] <- 51
  check("without warm-up a chain may stay 50 states at its start, not 51",
        identical(mixing_verdict(no_warmup)$failures$start, "chain 1"))
  # Not enough draws names the ESS needed and the chain length that would give it, from the
  # run's ESS per draw: least ESS 500 of 800 (two chains) needs 1.6 times the 900 retained
  # draws, 1440, and with the default warm-up of a tenth chains of 1600 states; an R-hat of
  # 1.03 needs (1.03^2 - 1) / (1.01^2 - 1) = 3.03 times them, 2727, so chains of 3100.
  # A failing check of accuracy makes the run fail whatever its draws.
  short <- sound
  short$ess_bulk[5] <- 500
  verdict <- mixing_verdict(short, joint)
  check("least ESS 500 of 800: not enough draws, chains of about 1600 states would do",
        identical(verdict$outcome, "not enough draws") && verdict$needed_ess == 800 &&
          verdict$length_needed == 1600 &&
          grepl("least ESS 500 of the 800 the bands need (x1); chains of about 1600 states",
                shortfall_text(verdict), fixed = TRUE))
  short$rhat[6] <- 1.03
  check("and R-hat 1.03: chains of about 3100 states",
        mixing_verdict(short, joint)$length_needed == 3100)
  short$z_mean[5] <- 4.2
  check("and a pooled mean at 4.2 MCSE: fail, with the draws' shortfall named too",
        identical(mixing_verdict(short, joint)$outcome, "fail") &&
          grepl("^fail: pooled means \\(x1\\); and not enough draws: least ESS 500",
                verdict_summary(mixing_verdict(short, joint),
                                verdict_checks(100, 2, default_target("standard-normal", 2)))))
}

# The targets a run's record may name: each marginal against values worked out another
# way, the contours' levels, the record's target read and checked, and the check itself on
# exact draws of every target (it passes) and on draws of a wrong one (it fails).
group_targets <- function() {
  near <- function(a, b, tolerance) all(is.finite(a)) && max(abs(a - b)) <= tolerance
  defined <- function(name, ...) target_definition(name, list(...))

  # Moments: the marginal's mean and sd against the integrals of its density, and the
  # kurtosis that picks the check. The funnel's sd is 1.5 here, where x2's tails allow
  # integrating its moments (at sd 3 its kurtosis is 3 exp(9)).
  for (case in list(list("student-t", list(df = 5), "x"), list("scale-mixture", list(), "x"),
                    list("two-modes", list(separation = 7), "x"), list("ridge", list(), "x2"),
                    list("funnel", list(sd = 1.5), "x2"), list("mixture", list(), "x1"))) {
    m <- target_definition(case[[1]], case[[2]])$coordinates[[case[[3]]]]
    moment <- function(k, about = 0) integrate(function(x) (x - about)^k * m$density(x), -Inf,
                                               Inf, rel.tol = 1e-9)$value
    check(paste0(case[[1]], " ", case[[3]], ": density integrates to 1, with its mean, sd and ",
                 "kurtosis"),
          near(moment(0), 1, 1e-7) && near(moment(1), m$mean, 1e-6 * m$sd) &&
            near(sqrt(moment(2, m$mean)), m$sd, 1e-6 * m$sd) &&
            near(moment(4, m$mean) / m$sd^4, m$kurtosis, 1e-5 * m$kurtosis))
  }
  checks <- vapply(list(defined("student-t", df = 4), defined("student-t", df = 4.5),
                        defined("funnel"), defined("funnel", sd = 1.5), defined("ridge")),
                   function(t) paste(vapply(t$coordinates, `[[`, "", "check"), collapse = " "), "")
  check("checked by quantiles: t with df 4 and the funnel's x2 at sd 3; by moments: t with df 4.5, the funnel at sd 1.5, the ridge",
        identical(checks, c("quantiles", "moments", "moments quantiles", "moments moments",
                            "moments moments")))
  cauchy <- defined("student-t", df = 1)$coordinates$x
  check("t with df 1 has no mean and no sd, with df 2 an infinite sd",
        is.na(cauchy$mean) && is.na(cauchy$sd) &&
          defined("student-t", df = 2)$coordinates$x$sd == Inf)

  # Distribution functions against values worked out another way. The ridge's x2 is
  # c (1 - u) + e with u chi-square(1) and c = 100 b, so P(x2 <= t) = E[P(u >= 1 - (t - e) / c)];
  # the funnel's x2 is exp(v / 2) z, so for t > 0 P(x2 <= t) = 1/2 + E[Phi(2 log(t / |z|) / s)] / 2.
  ridge <- defined("ridge")$coordinates$x2
  by_chi_square <- function(t) integrate(function(e) dnorm(e) * ifelse(1 - (t - e) / 5 > 0,
    pchisq(1 - (t - e) / 5, 1, lower.tail = FALSE), 1), -Inf, Inf, rel.tol = 1e-11)$value
  points <- c(-60, -12, -3, 0, 2.5, 4.9, 5, 5.1, 9)
  check("ridge x2: cdf by integrating over x1 equals the chi-square route to 1e-9",
        near(ridge$cdf(points), vapply(points, by_chi_square, 0), 1e-9))
  for (s in c(1.5, 3)) {
    funnel <- defined("funnel", sd = s)$coordinates$x2
    by_z <- function(t) 0.5 + integrate(function(z) dnorm(z) * pnorm(2 * log(t / z) / s), 0, Inf,
                                        rel.tol = 1e-11)$value
    points <- c(0.01, 0.5, 3, 40, 2000)
    check(paste0("funnel x2 (sd ", s, "): cdf by integrating over v equals the route over z ",
                 "to 1e-9, symmetric, 1/2 at 0"),
          near(funnel$cdf(points), vapply(points, by_z, 0), 1e-9) &&
            near(funnel$cdf(-points), 1 - funnel$cdf(points), 1e-12) && funnel$cdf(0) == 0.5 &&
            near(funnel$density(0), dnorm(0) * exp(s^2 / 8), 1e-15))
  }
  closed <- list(
    list("scale-mixture cdf(10) = (Phi(1) + Phi(10)) / 2",
         defined("scale-mixture")$coordinates$x$cdf(10), (pnorm(1) + pnorm(10)) / 2),
    list("scale-mixture with weight 0.2 and wide 4: density(1) = 0.2 phi(1/4) / 4 + 0.8 phi(1)",
         defined("scale-mixture", wide = 4, weight = 0.2)$coordinates$x$density(1),
         0.2 * dnorm(0.25) / 4 + 0.8 * dnorm(1)),
    list("two-modes (separation 7): cdf(3.5) = 1/2, density(0) = (phi(0) + phi(7)) / 2",
         c(defined("two-modes", separation = 7)$coordinates$x$cdf(3.5),
           defined("two-modes", separation = 7)$coordinates$x$density(0)),
         c(0.5, (dnorm(0) + dnorm(7)) / 2)),
    list("t with df 3: the 95% quantile 2.353363 and cdf(1) = 1/2 + (atan(1/sqrt(3)) + sqrt(3)/4) / pi",
         c(defined("student-t")$coordinates$x$quantile(0.95), defined("student-t")$coordinates$x$cdf(1)),
         c(2.353363, 0.5 + (atan(1 / sqrt(3)) + sqrt(3) / 4) / pi)))
  for (case in closed) check(case[[1]], near(case[[2]], case[[3]], 1e-6))
  # Every marginal: its quantiles invert its cdf, and its density integrates between them
  # to the differences of the probabilities (and from -Inf to the first).
  for (name in names(target_families)) {
    target <- defined(name)
    for (coordinate in names(target$coordinates)) {
      m <- target$coordinates[[coordinate]]
      q <- m$quantile(checked_probabilities)
      masses <- vapply(1:5, function(i) integrate(m$density, c(-Inf, q)[i], q[i], rel.tol = 1e-10)$value, 0)
      check(paste0(name, " ", coordinate, ": cdf(quantile(p)) = p, and the density integrates to its steps"),
            near(m$cdf(q), checked_probabilities, 1e-9) &&
              near(masses, diff(c(0, checked_probabilities)), 1e-8))
    }
  }

  # Contours: the correlated target's highest-density regions are ellipses, inside which
  # the quadratic form is at most the chi-square(2) quantile: level -qchisq(p, 2) / 2. The
  # levels from 200000 exact draws lie within 4 of their standard errors,
  # 2 sqrt(p / ((1 - p) n)) / 2, of those; fresh draws of each target (another seed) fall
  # inside each contour with the shares p within 4 standard errors.
  correlated <- defined("correlated")
  error <- sqrt(target_masses / ((1 - target_masses) * 200000))
  check("correlated: contour levels within 4 standard errors of -qchisq(p, 2) / 2",
        all(abs(correlated$levels + qchisq(target_masses, 2) / 2) < 4 * error))
  for (name in c("ridge", "funnel", "mixture", "correlated")) {
    target <- defined(name)
    x <- with_seed(7, target$sample(100000))
    inside <- vapply(target$levels, function(level) mean(target$log_density(x[, 1], x[, 2]) >= level), 0)
    band <- 4 * sqrt(target_masses * (1 - target_masses) * (1 / 100000 + 1 / 200000))
    check(paste0(name, ": fresh exact draws inside each contour with its share of the mass"),
          all(abs(inside - target_masses) < band))
  }

  # The record's target: read from run.json as the programs write it, and checked.
  record <- paste0('{\n  "run_id": "0f",\n  "complete": true,\n  "program": "ex4-c1",\n',
                   '  "target": {\n    "name": "funnel",\n    "parameters": {\n      "sd": 1.5\n',
                   '    },\n    "coordinates": [\n      {\n        "mean": 0.0,\n        "sd": 1.5\n',
                   '      },\n      {\n        "mean": 0.0,\n        "sd": 1.7550546569602985\n',
                   '      }\n    ]\n  },\n  "window": null,\n  "overrides": {},\n',
                   '  "build": {"options": "-O2 \\"quoted\\" \\\\ \\u00e9"},\n  "finished": null\n}\n')
  parsed <- jsonlite::parse_json(record)
  plane <- list(folder = "f", kind = "plane", dimension = 2L)
  funnel <- run_target(plane, parsed$target)
  check("the record's funnel, its moments the analysis' own", identical(funnel$label, "funnel:sd=1.5") &&
          !funnel$default && identical(funnel$coordinates$x2$check, "moments"))
  named <- function(name, parameters = list(), coordinates = NULL)
    list(name = name, parameters = parameters, coordinates = coordinates)
  refusals <- list(
    list(named("banana"), plane, "unknown target 'banana'"),
    list(named("student-t"), plane, "the target student-t has 1 coordinate(s), the run 2"),
    list(named("ridge", list(c = 1)), plane, "the target ridge has no parameter c (its parameters: b)"),
    list(named("correlated", list(rho = 1)), plane,
         "the target correlated's parameter rho = 1 is out of range (greater than -1, less than 1)"),
    list(named("ridge", list(), list(list(mean = 0, sd = 10), list(mean = 0, sd = 7.15))), plane,
         "gives the sd of ridge:b=0.05's coordinate x2 as 7.15, the analysis' definition 7.14142842854285"),
    list(named("student-t", list(df = 2), list(list(mean = 0, sd = 1))),
         list(folder = "f", kind = "line", dimension = 1L),
         "gives the sd of student-t:df=2's coordinate x as 1, the analysis' definition Inf"),
    list(named("ex2-two-modes"), plane, "the target ex2-two-modes is one-dimensional"))
  for (case in refusals) {
    message <- error_of(run_target(case[[2]], case[[1]]))
    check(paste0("refused: ", case[[3]]),
          startsWith(message, "'f/run.json' names a target the analysis cannot check: ") ||
            startsWith(message, "'f/run.json' gives ") && grepl(case[[3]], message, fixed = TRUE))
    if (!grepl(case[[3]], message, fixed = TRUE)) cat("  got: ", message, "\n", sep = "")
  }
  own <- run_target(list(folder = "f", kind = "two_mode", dimension = 1L),
                    named("ex2-two-modes", list(), list(list(mean = 5, sd = sqrt(26)))))
  other <- run_target(list(folder = "f", kind = "two_mode", dimension = 1L), named("standard-normal"))
  check("ex2-change3's own target is its default; the standard normal on it is not",
        own$default && !other$default && other$coordinates$x$sd == 1)

  # Folders: a record naming the program's own target leaves every analysis file as without
  # one; a record naming another target adds the target's columns, its lines and its check.
  directory <- scratch(c("line", "plane"))
  for (name in c("line", "plane")) {
    dir.create(file.path(directory, paste0(name, "-own")))
    file.copy(list.files(file.path(fixtures, name), full.names = TRUE),
              file.path(directory, paste0(name, "-own")))
    write_file(file.path(directory, paste0(name, "-own"), "run.json"), fixture_record(name))
  }
  run <- run_analysis(directory, c("line", "line-own", "plane", "plane-own"))
  same <- function(a, b, file) identical(readLines(file.path(directory, a, file)),
                                         sub(paste0("^Results folder: ", b), paste0("Results folder: ", a),
                                             sub(paste0("^Program: ", b), paste0("Program: ", a),
                                                 readLines(file.path(directory, b, file)))))
  check("a record naming the program's own target: diagnostics.csv and .txt as without it",
        run$status == 0 && all(vapply(c("line", "plane"), function(n)
          same(n, paste0(n, "-own"), "diagnostics.txt") &&
            identical(read.csv(file.path(directory, n, "diagnostics.csv"))[, -1],
                      read.csv(file.path(directory, paste0(n, "-own"), "diagnostics.csv"))[, -1]), TRUE)))
  records <- list(
    line = list(name = "student-t", parameters = list(df = 3),
                coordinates = list(list(mean = 0, sd = 1.7320508075688772)), defined = "standard-normal"),
    plane = list(name = "funnel", parameters = list(sd = 3),
                 coordinates = list(list(mean = 0, sd = 3), list(mean = 0, sd = 9.487735836358526)),
                 defined = "standard-normal"))
  for (name in names(records)) {
    folder <- paste0(name, "-target")
    dir.create(file.path(directory, folder))
    file.copy(list.files(file.path(fixtures, name), full.names = TRUE), file.path(directory, folder))
    write_file(file.path(directory, folder, "run.json"), fixture_record(name, list(target = records[[name]])))
    # the console of a run of another target names it first
    log <- file.path(directory, folder, "log")
    write_file(log, paste0("Target: ", c(line = "student-t (df = 3", plane = "funnel (sd = 3")[[name]],
                           "; the scale model as defined).\n",
                           readChar(log, file.size(log), useBytes = TRUE)))
  }
  run <- run_analysis(directory, c("line-target", "plane-target"))
  line <- read.csv(file.path(directory, "line-target", "diagnostics.csv"), stringsAsFactors = FALSE)
  plane <- read.csv(file.path(directory, "plane-target", "diagnostics.csv"), stringsAsFactors = FALSE)
  text <- readLines(file.path(directory, "plane-target", "diagnostics.txt"))
  check("a record naming another target: the target's columns, its check per coordinate",
        run$status == 0 &&
          identical(names(line), c(diagnostic_columns, target_columns, probability_columns)) &&
          all(line$target == "student-t:df=3") && all(line$check == "quantiles") &&
          all(is.finite(line$z_q95[1:5])) && all(is.na(line$z_mean)) &&
          identical(unique(plane$check[plane$coordinate == "x1"]), "moments") &&
          identical(unique(plane$check[plane$coordinate == "x2"]), "quantiles") &&
          near(plane$target_sd, rep(c(3, exp(9 / 4)), each = 6), 1e-12))
  check("its text names the target, each coordinate's check and the quantile check's band",
        "Kind: two-dimensional, target funnel:sd=3" %in% text &&
          any(startsWith(text, "  x2: mean 0, sd 9.48774, checked by its quantiles at 5, 25, 50, 75, 95% (-5.30545, ")) &&
          any(grepl("^  chain quantiles .*band: .* for every chain of x2, in place of the mean and sd checks: the funnel's second coordinate has kurtosis", text)) &&
          any(grepl("^  chain sds .*for every chain of x1$", text)))
  check("its pictures are valid images",
        all(vapply(file.path(directory, "plane-target", expected_files$plane[-(1:2)]), is_png, TRUE)) &&
          all(vapply(file.path(directory, "line-target", expected_files$line), is_png, TRUE)))

  # The check on exact draws (five chains of 2000 with a fixed seed) passes for every target;
  # on draws of a wrong target it fails, by the check named. A correct sampler fails it with
  # chance 6.3e-5 per pooled or joint z-score, 2e-9 per z-score of a chain, 3.6e-5 for R-hat
  # at ESS 2000 and 0.001 per coordinate for the KS p-value (the check here: p >= 0.001): at
  # most 19 * 6.3e-5 + 2 * 0.001 = 0.0032 for the funnel, the most (x1's pooled mean and sd,
  # 10 pooled shares, 7 joint figures, two KS tests).
  exact_check <- function(target, draw) {
    chains <- with_seed(20261231, lapply(1:5, function(k) draw(2000)))
    results <- list(folder = "exact", program = "exact", kind = if (target$dimension == 1) "line" else "plane",
                    dimension = target$dimension, target = target, chains = chains,
                    log = list(chain_acceptance = rep(0.5, 5)))
    table <- diagnostics_table(results, 0)
    verdict <- mixing_verdict(table, joint_table(results, 0))
    list(verdict = verdict, ks = table$ks_p_value[table$chain == "all"],
         failing = names(Filter(length, verdict$failures)))
  }
  # Each wrong target with the checks that must catch it: the pooled checks catch every one;
  # those of the last rows have the right marginals, and only the joint check sees them.
  shuffled <- function(target) function(n) {
    x <- target$sample(n)
    cbind(x[, 1], x[sample.int(n), 2])
  }
  cases <- list(
    list("student-t", list(df = 3), "the standard normal: tails too light",
         function(n) cbind(x = rnorm(n)), c("quantile", "pooled_quantile")),
    list("student-t", list(df = 1), "t with df 2", function(n) cbind(x = rt(n, 2)),
         c("quantile", "pooled_quantile")),
    list("student-t", list(df = 8), "t with df 5", function(n) cbind(x = rt(n, 5)), "pooled_sd"),
    list("scale-mixture", list(), "weight 0.35 on the wide component",
         function(n) defined("scale-mixture", weight = 0.35)$sample(n), "pooled_sd"),
    list("two-modes", list(), "the modes held 0.6 : 0.4",
         function(n) cbind(x = rnorm(n) + 10 * (runif(n) < 0.4)), c("mean", "pooled_mean")),
    list("ridge", list(), "a ridge bent with b = 0.04", function(n) defined("ridge", b = 0.04)$sample(n),
         c("pooled_sd", "joint")),
    list("funnel", list(), "the neck below v = -3 never reached", function(n) {
      x <- defined("funnel")$sample(2 * n)
      x[x[, 1] > -3, ][1:n, ]
    }, c("mean", "sd", "quantile", "pooled_mean", "pooled_quantile")),
    list("funnel", list(sd = 1.5), "x2 with sd exp(v / 2) / 1.1",
         function(n) defined("funnel", sd = 1.5)$sample(n) %*% diag(c(1, 1 / 1.1)),
         c("pooled_sd", "joint")),
    list("mixture", list(), "the modes held 0.6 : 0.4", function(n) {
      shift <- 6 * (runif(n) < 0.4)
      cbind(rnorm(n) + shift, rnorm(n) + shift)
    }, c("mean", "pooled_mean", "joint")),
    list("correlated", list(), "sds 0.95: the long axis under-covered",
         function(n) 0.95 * defined("correlated")$sample(n), "pooled_sd"),
    list("correlated", list(), "correlation 0.8", function(n) defined("correlated", rho = 0.8)$sample(n),
         "joint", only = TRUE),
    list("ridge", list(), "x2 drawn apart from x1", shuffled(defined("ridge")), "joint", only = TRUE),
    list("funnel", list(), "x2 drawn apart from x1", shuffled(defined("funnel")), "joint", only = TRUE))
  for (case in cases) {
    target <- target_definition(case[[1]], case[[2]])
    exact <- exact_check(target, target$sample)
    check(paste0(target$label, ": exact draws pass (KS p ", paste(sprintf("%.3f", exact$ks), collapse = ", "), ")"),
          exact$verdict$pass && all(exact$ks >= 0.001))
    if (!exact$verdict$pass) str(exact$verdict$failures)
    wrong <- exact_check(target, function(n) {
      x <- case[[4]](n)
      colnames(x) <- names(target$coordinates)
      x
    })
    check(paste0(target$label, ": draws of ", case[[3]], " fail the ",
                 paste(case[[5]], collapse = ", "), if (isTRUE(case$only)) " check alone" else " check"),
          all(case[[5]] %in% wrong$failing) && identical(wrong$verdict$outcome, "fail") &&
            (!isTRUE(case$only) || identical(wrong$failing, case[[5]])))
    if (!all(case[[5]] %in% wrong$failing)) cat("  failing: ", wrong$failing, "\n")
  }
}

# Runs the program at `path` with `arguments` in the folder `name` under `directory`, its
# console in the folder's log; the exit status.
run_program <- function(directory, name, path, arguments) {
  folder <- file.path(directory, name)
  dir.create(folder, showWarnings = FALSE)
  previous <- setwd(folder)
  on.exit(setwd(previous))
  system2(path, arguments, stdout = "log", stderr = "log")
}

program_path <- function(programs, name) {
  path <- programs[basename(programs) == name]
  if (length(path)) normalizePath(path[1]) else NA_character_
}

# The verdict table: real runs, each analysed with its warm-up, and the outcome of every
# check. Rows whose program is not given are left out (the planar ones run in the label
# "full").
#   - The programs with seed 1 pass: their chains sample the target.
#   - The small steep run of norm1d-kernel3-14's experiment (tail (1 + |x|)^2, chains of
#     20000) passes with the Hastings correction and, without it (the negative control of
#     the sampler check), fails the sd check in every chain: the scale varies sixteenfold
#     over the bulk, and the uncorrected chains sample a distribution narrower than the
#     target (sd about 0.82, 15 MCSE from 1 with seed 1): the pooled sd and the pooled
#     shares below the outer quantiles fail with them.
#   - ex4-kernel2-1 with seed 12345 passes with the default warm-up. Without warm-up it
#     fails the stuck-start check, naming chains 1, 2 and 5, which stay 58, 145 and 633
#     states at their starts far out: those states are then among the retained draws, and
#     chain 5's sd is 1.92 (its mean and sd still lie within 4 MCSE, because the MCSE grows
#     with the lost ESS, so only the stuck-start check catches it).
verdict_rows <- list(
  list(name = "norm1d-kernel3-14", program = "norm1d-kernel3-14", arguments = c("--seed", "1"),
       failing = list()),
  list(name = "ex2-change3", program = "ex2-change3", arguments = c("--seed", "1"),
       failing = list()),
  list(name = "steep-hastings", program = "sampler-small-run", arguments = c("hastings", "1"),
       failing = list()),
  list(name = "steep-uncorrected", program = "sampler-small-run",
       arguments = c("uncorrected", "1"),
       failing = list(sd = paste0("chain ", 1:5, " x"), pooled_sd = "x",
                      pooled_quantile = "x at 5%, 25%, 75%, 95%")),
  list(name = "ex4-kernel2-1", program = "ex4-kernel2-1", arguments = c("--seed", "12345"),
       failing = list()),
  list(name = "ex4-kernel2-1", program = "ex4-kernel2-1", arguments = c("--seed", "12345"),
       warmup = 0, failing = list(start = c("chain 1", "chain 2", "chain 5"))),
  list(name = "ex4-kernel2-c2", program = "ex4-kernel2-c2", arguments = c("--seed", "1"),
       failing = list()),
  list(name = "ex4-kernel2-c3", program = "ex4-kernel2-c3", arguments = c("--seed", "1"),
       failing = list()))

# The outcome that failing checks give: fail for a check of accuracy, not enough draws for
# R-hat or the least ESS alone, else pass.
expected_outcome <- function(failing) {
  if (any(names(failing) %in% accuracy_checks)) "fail"
  else if (length(failing)) "not enough draws" else "pass"
}

# The verdict of an analysed folder, from the tables its analysis wrote.
folder_verdict <- function(folder)
  mixing_verdict(read.csv(file.path(folder, "diagnostics.csv"), stringsAsFactors = FALSE),
                 read.csv(file.path(folder, joint_file), stringsAsFactors = FALSE))

same_failures <- function(a, b) {
  length(a) == length(b) && all(names(a) == names(b)) && all(mapply(identical, a, b))
}

group_verdicts <- function(programs) {
  directory <- tempfile("analysis-verdicts-")
  dir.create(directory)
  ran <- character()
  for (row in verdict_rows) {
    path <- program_path(programs, row$program)
    if (is.na(path)) next
    label <- paste0(row$name, " ", paste(row$arguments, collapse = " "),
                    if (!is.null(row$warmup)) paste0(", --warmup ", row$warmup) else "")
    if (!row$name %in% ran) {
      check(paste0(label, ": runs"), run_program(directory, row$name, path, row$arguments) == 0)
      ran <- c(ran, row$name)
    }
    options <- if (is.null(row$warmup)) character() else c("--warmup", row$warmup)
    run <- run_analysis(directory, row$name, options)
    check(paste0(label, ": analysis exits 0"), run$status == 0)
    if (run$status != 0) cat(tail(run$output, 3), sep = "\n")
    folder <- file.path(directory, row$name)
    verdict <- folder_verdict(folder)
    failing <- Filter(length, verdict$failures)
    check(paste0(label, ": verdict ", expected_outcome(row$failing),
                 if (length(row$failing)) paste0(", failing ",
                   paste(names(row$failing), collapse = ", "), " for ",
                   paste(unlist(row$failing), collapse = ", "))),
          same_failures(failing, row$failing) &&
            identical(verdict$outcome, expected_outcome(row$failing)))
    if (!same_failures(failing, row$failing)) str(failing)
    results <- read_results(folder)
    described <- results$description
    fixture_kind <- switch(results$kind, line = "line", two_mode = "two-mode",
                           plane = if (is.null(described$grid)) "plane-no-grid" else "plane")
    check(paste0(label, ": writes every file of its kind"),
          all(vapply(file.path(folder, c(expected_files[[fixture_kind]])), is_png, TRUE)) &&
            all(file.exists(file.path(folder, c("diagnostics.csv", "diagnostics.txt")))))
    check(paste0(label, ": chains, trajectory and grid files of the described sizes"),
          all(vapply(results$chains, nrow, 0) == described$sizes$chain_length) &&
            (is.null(results$trajectory) || nrow(results$trajectory) == described$sizes$iterations) &&
            identical(is.null(results$trajectory), !"xvals" %in% unlist(described$files)) &&
            (is.null(described$grid) || length(results$g) == described$grid$values))
  }
  check("no Rplots.pdf", length(list.files(directory, "^Rplots", recursive = TRUE)) == 0)
}

# The sampler check on every target and scale variant, with seed 1: norm1d-kernel3-14 on
# the line's targets, ex4-c1 on the plane's, each run with --target and --scale and
# analysed, and the verdict's failing checks against the table's. A pair that fails with the
# defined chains of 100000 states comes again at the length at which it passes, or, where
# longer chains still fail, beside the control run that shows where the failure comes from;
# what each failure shows is said beside it. The t with df 1.5 has no sd, so no usual fixed scale:
# it takes fixed=3, about 2.38 times its interquartile range over 1.349 (3.08).
# `defined` is the program's own chain length (ex2-change3's chains hold 10000 states);
# `settings`, more settings of the run as NAME=VALUE; the target "own", the program's own
# (no --target).
target_verdict_row <- function(program, target, scale, length = defined, failing = list(),
                               defined = if (program == "ex2-change3") 10000 else 100000,
                               settings = character())
  list(program = program, target = target, scale = scale,
       length = paste(c(sprintf("%d", length), settings), collapse = " "), failing = failing,
       arguments = c("--seed", "1", "--record", if (target != "own") c("--target", target),
                     "--scale", scale,
                     if (length != defined) c("--set", sprintf("chain_length=%d", length)),
                     rbind(rep("--set", length(settings)), settings)))
both <- c("x1", "x2")
target_verdict_rows <- c(
  unlist(lapply(c("student-t", "scale-mixture", "two-modes"), function(target)
    lapply(c("learned", "without-g", "global", "fixed"), function(scale)
      target_verdict_row("norm1d-kernel3-14", target, scale))), recursive = FALSE),
  lapply(c("learned", "without-g", "global", "fixed=3"), function(scale)
    target_verdict_row("norm1d-kernel3-14", "student-t:df=1.5", scale)),
  lapply(c("learned", "without-g", "global", "fixed"), function(scale)
    target_verdict_row("ex4-c1", "correlated", scale)),
  # The scales that follow direction (covariance, covariance-robust) on the standard normal
  # (the programs' own target), the correlated target and the ridge: each passes with the
  # defined chains, but the robust factor on the ridge, which has too few effective draws
  # (bulk ESS of both coordinates below the least) at 100000 states and passes at 400000.
  unlist(lapply(c("covariance", "covariance-robust"), function(scale) c(
    list(target_verdict_row("norm1d-kernel3-14", "own", scale),
         target_verdict_row("ex4-c1", "own", scale),
         target_verdict_row("ex4-c1", "correlated", scale)),
    if (scale == "covariance") list(target_verdict_row("ex4-c1", "ridge", scale))
    else list(target_verdict_row("ex4-c1", "ridge", scale, failing = list(ess = both)),
              target_verdict_row("ex4-c1", "ridge", scale, 400000)))), recursive = FALSE),
  # ex4-c1's tail factor (1 + r)^2 grows steeply where these three targets put much of their
  # mass: it is 36 at the ridge's centre (0, 5) and 680 to 1400 along its arms (x1 = 20 to
  # 25), 90 at the mixture's far mode (6, 6), and 100 and more in the funnel's mouth. The
  # learned g does not undo it: along the ridge's centre line sigma is exp(beta) (1 + r)^2
  # within 4% (g between -0.04 and 0), so the learned scale is there the scale without g,
  # with proposals of sd 50 at x1 = 20 and 103 at 25 across a ridge 1 wide. The chains then
  # reach those parts seldom and stay in them long, and their MCSE, from their own
  # autocorrelations, understates their error. The rows with C=0.01 are the control: only
  # the tail's growth is changed, the kernel, the table and the learned g as defined, and
  # every pair passes by 400000 states. Figures with seed 1 but where said; "holds" is the
  # mean number of iterations a chain stays at one state there.
  list(
    # the ridge: a constant scale needs longer chains along the curve. The learned scale's
    # chain 5 starts at (17.0, 0 to 20), off the ridge, and its first proposals take it to
    # (-74, -264), 7 sds out along the ridge, where every proposal fails (acceptance
    # 0.00002); at 400000 states every chain returns and it passes. At |x1| > 20 (4.6% of
    # the target) its chains of 400000 hold 173 to 289 and enter 46 to 67 times (with C=0.01:
    # 12, and 387 to 487 times). Over seeds 1 to 10 at 400000 it passes 5 times, the scale
    # without g 7 and C=0.01 9 (one chain's mean 4.03 MCSE off); over those 50 chains the
    # z-scores of x2's sd have an sd of 1.51 and 1.68, against 1.01 with C=0.01 (a sound
    # MCSE gives 1, within about 0.1). At 1600000 x2's sd is 4.0 and 4.7 MCSE short in
    # chains 2 and 3, inside a chain's band of 6, and the pooled checks pass: it passes.
    # The scale without g at 100000 misses the share of x2 above its 95% quantile pooled.
    target_verdict_row("ex4-c1", "ridge", "fixed"),
    target_verdict_row("ex4-c1", "ridge", "global", failing = list(ess = both)),
    target_verdict_row("ex4-c1", "ridge", "global", 400000),
    target_verdict_row("ex4-c1", "ridge", "learned", failing = list(
      mean = c("chain 5 x1", "chain 5 x2"), sd = c("chain 5 x1", "chain 1 x2", "chain 5 x2"),
      rhat = both, ess = both)),
    target_verdict_row("ex4-c1", "ridge", "learned", 400000),
    target_verdict_row("ex4-c1", "ridge", "learned", 1600000),
    target_verdict_row("ex4-c1", "ridge", "learned", failing = list(ess = "x1"),
                       settings = "C=0.01"),
    target_verdict_row("ex4-c1", "ridge", "learned", 400000, settings = "C=0.01"),
    target_verdict_row("ex4-c1", "ridge", "without-g", failing = list(
      pooled_quantile = "x2 at 95%", rhat = both, ess = both)),
    target_verdict_row("ex4-c1", "ridge", "without-g", 1600000),
    # the funnel: its neck and mouth take every scale long to reach; at 400000 states the
    # variants without g still miss x2's quantiles in one chain each. The learned scale's
    # chain 2 stays in the mouth (x1 about 9.5, acceptance 0.00004), where its proposals have
    # sd 30 at (9.5, 0) and 146 at (9.5, 20) (3.4 and 4.2 with C=0.01). In the mouth (x1 > 6,
    # 2.3% of the target) its chains of 400000 hold 31 to 112, one stay lasting 6070
    # iterations (with C=0.01: 3, the longest 63). At 100000 states chain 2's stay in the
    # mouth shows in the joint check too: x2 exp(-x1/2), N(0, 1) in the target, misses its
    # shares below the 5% and 95% quantiles. At 400000 states chain 3 misses x2's
    # quantiles (|z| 4.69, inside a chain's band of 6), and all chains together miss x2's
    # share below its 5% quantile; at 1600000 the tail ESS is 1520, at 3200000
    # chain 3 misses x2's quantiles by 3.5 to 5.25 MCSE. With C=0.01 it passes with the
    # defined chains.
    target_verdict_row("ex4-c1", "funnel", "learned", failing = list(
      mean = "chain 2 x1", sd = "chain 2 x1", quantile = "chain 2 x2",
      joint = c("x2 exp(-x1/2) below q5", "x2 exp(-x1/2) below q95"), rhat = both, ess = both)),
    target_verdict_row("ex4-c1", "funnel", "learned", 400000,
                       failing = list(pooled_quantile = "x2 at 5%")),
    target_verdict_row("ex4-c1", "funnel", "learned", settings = "C=0.01"),
    target_verdict_row("ex4-c1", "funnel", "fixed", failing = list(ess = "x1")),
    target_verdict_row("ex4-c1", "funnel", "fixed", 400000),
    target_verdict_row("ex4-c1", "funnel", "global", failing = list(ess = both)),
    target_verdict_row("ex4-c1", "funnel", "global", 1600000),
    target_verdict_row("ex4-c1", "funnel", "without-g", failing = list(ess = both)),
    target_verdict_row("ex4-c1", "funnel", "without-g", 1600000),
    # the mixture: a constant scale crosses between the modes. With the tail factor the
    # scale is 0.03 at the origin's mode and 2.1 at the far one, and a move between them
    # must also be likely backwards, under the other mode's scale: a chain of 400000 states
    # enters the far mode 4 to 18 times, learned, against 664 to 725 with C=0.01, whose
    # scale is 2.2 and 2.3 there. At 100000 states one chain of each never leaves its
    # mode; at 400000 R-hat is 1.049 (learned) and 1.140 (without g); at 1600000 the means
    # and sds pass, but the bulk ESS is 316 (learned) and 185 (without g). At 10000000
    # states, the longest chains a program runs, the learned scale passes every check of
    # accuracy (means within 2.14 MCSE, sds within 1.23, R-hat 1.0034) but the least ESS,
    # 1303 of 2000 (bulk; its analysis takes 13 minutes, so it is no row here): the chains
    # sample the mixture, slowly, and about 16 million states would do.
    target_verdict_row("ex4-c1", "mixture", "learned", failing = list(
      mean = c("chain 4 x1", "chain 4 x2"), sd = c("chain 4 x1", "chain 4 x2"), rhat = both,
      ess = both)),
    target_verdict_row("ex4-c1", "mixture", "learned", 400000,
                       failing = list(rhat = both, ess = both)),
    target_verdict_row("ex4-c1", "mixture", "learned", failing = list(ess = both),
                       settings = "C=0.01"),
    target_verdict_row("ex4-c1", "mixture", "learned", 400000, settings = "C=0.01"),
    target_verdict_row("ex4-c1", "mixture", "without-g", failing = list(
      mean = c("chain 1 x1", "chain 1 x2"), sd = c("chain 1 x1", "chain 1 x2"), rhat = both,
      ess = both)),
    target_verdict_row("ex4-c1", "mixture", "without-g", 400000,
                       failing = list(rhat = both, ess = both)),
    target_verdict_row("ex4-c1", "mixture", "without-g", failing = list(ess = "x1"),
                       settings = "C=0.01"),
    target_verdict_row("ex4-c1", "mixture", "without-g", 400000, settings = "C=0.01"),
    target_verdict_row("ex4-c1", "mixture", "fixed"),
    target_verdict_row("ex4-c1", "mixture", "global", failing = list(ess = both)),
    target_verdict_row("ex4-c1", "mixture", "global", 400000)),
  # The targets study's programs (label targets): ex2-change3 on the line's targets with its
  # chains of 10000 states, ex4-kernel4-2 on the plane's, whose tail factor (1 + 0.01 r)^2
  # stays near 1 over every target's mass. Every pair that fails with the defined chains
  # fails the least-ESS check alone and passes at 400000 states, but the global scale on
  # the funnel: at 400000 states chain 1 still misses x2's 5% and 25% quantiles (|z| 4.22
  # and 3.51), having seen too little of the neck, and at 1600000 it passes.
  unlist(lapply(c("student-t", "scale-mixture", "two-modes"), function(target)
    lapply(c("learned", "without-g", "global", "fixed"), function(scale)
      target_verdict_row("ex2-change3", target, scale))), recursive = FALSE),
  unlist(lapply(c("ridge", "funnel", "mixture", "correlated"), function(target)
    lapply(c("learned", "without-g", "global", "fixed"), function(scale) {
      failing <- list(ridge = list(global = both), funnel = list(global = both, fixed = "x1"),
                      mixture = list(`without-g` = "x1", global = both))[[target]][[scale]]
      target_verdict_row("ex4-kernel4-2", target, scale,
                         failing = if (length(failing)) list(ess = failing) else list())
    })), recursive = FALSE),
  list(target_verdict_row("ex4-kernel4-2", "ridge", "global", 400000),
       target_verdict_row("ex4-kernel4-2", "funnel", "global", 1600000),
       target_verdict_row("ex4-kernel4-2", "funnel", "fixed", 400000),
       target_verdict_row("ex4-kernel4-2", "mixture", "without-g", 400000),
       target_verdict_row("ex4-kernel4-2", "mixture", "global", 400000),
       # ex4-kernel2-c3, whose tail factor (1 + 0.1 r)^2 is 4.4 at the mixture's far mode:
       # its learned scale and the scale without g, tuned within a mode, cross seldom and
       # fail the mixture on every seed of the study; the learned scale passes at 1600000
       # states (its scale table widened to [-6, 12)^2, over both modes, so that its chains
       # read the table instead of walking the record: 13 s in place of some 200), the
       # scale without g at 3200000 (bulk ESS 1747 at 1600000).
       target_verdict_row("ex4-kernel2-c3", "mixture", "learned",
                          failing = list(rhat = both, ess = both)),
       target_verdict_row("ex4-kernel2-c3", "mixture", "learned", 1600000,
                          settings = c("table_origin=-6", "table_cells=180")),
       target_verdict_row("ex4-kernel2-c3", "mixture", "without-g",
                          failing = list(rhat = both, ess = both)),
       target_verdict_row("ex4-kernel2-c3", "mixture", "without-g", 3200000)))

# Exits with status 77, which CTest counts as skipped, when the programs have no --target.
group_target_verdicts <- function(programs) {
  if (system2(programs[1], c("--check", "--target", "two-modes"), stdout = FALSE,
              stderr = FALSE) != 0 &&
      system2(programs[1], c("--check", "--target", "mixture"), stdout = FALSE,
              stderr = FALSE) != 0) {
    cat("skipped: ", basename(programs[1]), " has no --target\n", sep = "")
    quit(status = 77, save = "no")
  }
  directory <- tempfile("analysis-target-verdicts-")
  dir.create(directory)
  for (row in target_verdict_rows) {
    path <- program_path(programs, row$program)
    if (is.na(path)) next
    label <- paste0(row$program, " --target ", row$target, " --scale ", row$scale,
                    ", chains of ", row$length)
    parent <- file.path(directory, row$target, row$scale, row$length)
    dir.create(parent, recursive = TRUE)
    check(paste0(label, ": runs"), run_program(parent, row$program, path, row$arguments) == 0)
    run <- run_analysis(parent, row$program)
    check(paste0(label, ": analysis exits 0"), run$status == 0)
    if (run$status != 0) {
      cat(tail(run$output, 3), sep = "\n")
      next
    }
    verdict <- folder_verdict(file.path(parent, row$program))
    failing <- Filter(length, verdict$failures)
    check(paste0(label, ": verdict ", expected_outcome(row$failing),
                 if (length(row$failing)) paste0(", failing ",
                   paste(names(row$failing), collapse = ", "))),
          same_failures(failing, row$failing) &&
            identical(verdict$outcome, expected_outcome(row$failing)))
    if (!same_failures(failing, row$failing)) str(failing)
    unlink(file.path(parent, row$program), recursive = TRUE)
  }
}

# The test of the KS test: over 40 correct runs of norm1d-kernel3-14 (seeds 1 to 40), the
# p-values of the KS test of each chain's retained draws at the lag the analysis chooses are
# close to uniform: their Kolmogorov distance from the uniform distribution is below 0.138,
# the 0.999 quantile of that distance for 200 independent uniform p-values (1.949 /
# sqrt(200)), so a sound test fails this check with chance about 0.001 (the five chains of a
# run share its adaptation, which the chains' independent starts and streams make
# negligible). Thinning each chain to about its ESS instead, as if one draw per effective
# draw were independent, leaves an autocorrelation of 0.1 to 0.2 between the thinned draws:
# its p-values are too small, and the same check fails by far (distance 0.3 with these
# seeds, a fifth of the p-values below 0.05).
group_uniformity <- function(programs) {
  path <- program_path(programs, "norm1d-kernel3-14")
  directory <- tempfile("analysis-uniformity-")
  dir.create(directory)
  band <- 1.949 / sqrt(200)
  at_lag <- numeric()
  at_ess <- numeric()
  lags <- numeric()
  for (seed in 1:40) {
    name <- paste0("seed-", seed)
    if (run_program(directory, name, path, c("--seed", seed)) != 0) {
      check(paste0("norm1d-kernel3-14 --seed ", seed, " runs"), FALSE)
      next
    }
    chains <- vapply(paste0("xlist", 1:5), function(file)
      read_rvector_file(file.path(directory, name, file))$vectors$xlist, numeric(100000))
    draws <- chains[(default_warmup(100000) + 1):100000, ]
    lag <- ks_lag(draws)
    lags <- c(lags, lag)
    for (k in 1:5) {
      at_lag <- c(at_lag, ks_test(draws[, k, drop = FALSE], pnorm, lag)$p_value)
      step <- max(1, floor(nrow(draws) / posterior::ess_basic(draws[, k])))
      at_ess <- c(at_ess, ks_test(draws[, k, drop = FALSE], pnorm, step)$p_value)
    }
    unlink(file.path(directory, name), recursive = TRUE)
  }
  distance <- function(p) unname(suppressWarnings(stats::ks.test(p, "punif"))$statistic)
  cat(sprintf(paste0("KS lags %d to %d; p-values at the lag: distance from uniform %.4f, ",
                     "%.3f below 0.05; thinned to the ESS: %.4f, %.3f below 0.05 ",
                     "(band %.4f)\n"), as.integer(min(lags)), as.integer(max(lags)),
              distance(at_lag), mean(at_lag < 0.05), distance(at_ess), mean(at_ess < 0.05),
              band))
  check("200 p-values of the KS test", length(at_lag) == 200)
  check("at the chosen lag the p-values are uniform within the band",
        distance(at_lag) < band)
  check("thinned to about the ESS the p-values fail the same band",
        distance(at_ess) > band)
}

# The false alarms of the verdict, measured: correct samplers on their own target (the
# standard normal), norm1d-kernel3-14 on the line and ex4-kernel4-2 in the plane, each with
# the learned scale and the fixed scale, over seeds 1 to CALIBRATION_SEEDS (default 100,
# so 400 runs) with chains of 20000 states; CALIBRATION_CORES runs at once (default 2).
# Each run is judged as its analysis judges it (diagnostics_table, joint_table,
# mixing_verdict). Printed: per program and scale the count and share of each outcome,
# with the 99% binomial interval of the share of fails beside the rate the verdict states
# for them; and per check the share of its z-scores at 3 or beyond and at 4 or beyond, with
# their sd, against a standard normal's 0.0027 and 6.3e-5. The checks: no pooled or joint
# check and no stuck start fails for a correct sampler beyond its stated rate (the 99%
# interval of its share of fails reaches down to it), and the z-scores of the pooled and
# joint checks are standard normal (sd within 0.9 to 1.1 and the share at 3 or beyond within
# the 99.9% binomial band of 0.0027 over the runs' z-scores).
calibration_length <- 20000
group_calibration <- function(programs) {
  seeds <- seq_len(as.integer(Sys.getenv("CALIBRATION_SEEDS", "100")))
  cores <- as.integer(Sys.getenv("CALIBRATION_CORES", "2"))
  directory <- tempfile("analysis-calibration-")
  dir.create(directory)
  cases <- expand.grid(seed = seeds, scale = c("learned", "fixed"),
                       program = c("norm1d-kernel3-14", "ex4-kernel4-2"),
                       stringsAsFactors = FALSE)
  judge <- function(i) {
    case <- cases[i, ]
    path <- program_path(programs, case$program)
    name <- paste(case$program, case$scale, case$seed, sep = "-")
    status <- run_program(directory, name, path, c(
      "--seed", case$seed, "--record", "--scale", case$scale,
      "--set", sprintf("chain_length=%d", calibration_length)))
    folder <- file.path(directory, name)
    on.exit(unlink(folder, recursive = TRUE))
    if (status != 0) return(list(outcome = "did not run"))
    results <- read_results(folder)
    warmup <- warmup_of(results)
    table <- diagnostics_table(results, warmup)
    joint <- joint_table(results, warmup)
    verdict <- mixing_verdict(table, joint)
    chains <- table[table$chain != "all", ]
    pooled <- table[table$chain == "all", ]
    list(outcome = verdict$outcome, failed = failed_check_names(verdict),
         z = list(pooled_mean = pooled$z_mean, pooled_sd = pooled$z_sd,
                  pooled_quantile = as.vector(quantile_matrix(pooled, probability_columns)),
                  joint = joint$z,
                  chain_mean = chains$z_mean, chain_sd = chains$z_sd))
  }
  judged <- parallel::mclapply(seq_len(nrow(cases)), judge, mc.cores = cores,
                               mc.preschedule = FALSE)
  outcomes <- vapply(judged, function(j) if (is.list(j)) j$outcome else "did not run", "")
  check("every calibration run ran and was judged", all(outcomes %in% verdict_words))
  # the rate the verdict states for a fail of a correct sampler on these runs: the sum over
  # the checks of accuracy of their rates for normal z-scores (the stuck start adds nothing
  # at a warm-up of 2000 states and a local acceptance far from 0)
  stated <- function(program) {
    target <- default_target("standard-normal", if (program == "norm1d-kernel3-14") 1 else 2)
    coordinates <- length(target$coordinates)
    pooled <- coordinates * (2 + length(checked_probabilities)) + length(target$joint)
    1 - (1 - 2 * pnorm(-pooled_z_band))^pooled * (1 - 2 * pnorm(-chain_z_band))^(10 * coordinates)
  }
  cat(sprintf("%-18s %-8s %5s %14s %18s %14s %20s %10s\n", "program", "scale", "runs", "pass",
              "not enough draws", "fail", "fail 99% interval", "stated"))
  for (program in unique(cases$program)) for (scale in unique(cases$scale)) {
    chosen <- outcomes[cases$program == program & cases$scale == scale]
    count <- vapply(verdict_words, function(w) sum(chosen == w), 0)
    share <- sprintf("%d (%.3f)", count, count / length(chosen))
    interval <- stats::binom.test(count[["fail"]], length(chosen), conf.level = 0.99)$conf.int
    cat(sprintf("%-18s %-8s %5d %14s %18s %14s %20s %10.1e\n", program, scale, length(chosen),
                share[1], share[2], share[3], sprintf("[%.4f, %.4f]", interval[1], interval[2]),
                stated(program)))
    check(paste0(program, " --scale ", scale, ": the share of fails is within its 99% ",
                 "interval of the stated rate"), interval[1] <= stated(program))
  }
  failed <- table(unlist(lapply(judged, function(j) if (is.list(j)) j$failed)))
  cat("checks failed, with their number of runs: ",
      if (length(failed)) paste(names(failed), failed, collapse = ", ") else "none", "\n", sep = "")
  cat(sprintf("%-16s %7s %7s %12s %12s %14s\n", "z-scores of", "count", "sd", "|z| >= 3", "|z| >= 4",
              "band at 3"))
  for (family in names(judged[[1]]$z)) {
    z <- unlist(lapply(judged, function(j) if (is.list(j)) j$z[[family]]))
    z <- z[!is.na(z)]
    band <- pmax(0, stats::qbinom(c(0.0005, 0.9995), length(z), 2 * pnorm(-3))) / length(z)
    cat(sprintf("%-16s %7d %7.3f %12.5f %12.5f %14s\n", family, length(z), sd(z),
                mean(abs(z) >= 3), mean(abs(z) >= 4), sprintf("[%.4f, %.4f]", band[1], band[2])))
    if (startsWith(family, "pooled") || family == "joint")
      check(paste0("the ", family, " z-scores of correct samplers are standard normal"),
            sd(z) > 0.9 && sd(z) < 1.1 && mean(abs(z) >= 3) <= band[2])
  }
}

# A rerun killed half-way into a folder that holds a complete run: polled until it has
# written xlist1 again, then killed (a rerun that ends before the kill is tried again). With its console in the folder's log, the log lacks
# "Done."; with its console elsewhere, the old log is complete but the new xvals and xlist1
# are not the run it describes. Either way the analysis refuses the folder, names it and
# exits 1.
group_refusal <- function(programs) {
  path <- program_path(programs, "norm1d-kernel3-14")
  directory <- tempfile("analysis-refusal-")
  dir.create(directory)
  folder <- file.path(directory, "norm1d-kernel3-14")
  killed_rerun <- function(console) {
    for (attempt in 1:10) {
      check(paste0("attempt ", attempt, ": the complete run"),
            run_program(directory, "norm1d-kernel3-14", path, c("--seed", "1")) == 0)
      Sys.sleep(0.05)
      script <- paste(
        "cd \"$1\" && touch marker && { \"$2\" --seed 2 > \"$3\" 2>&1 & pid=$!; }",
        "while kill -0 $pid 2>/dev/null; do",
        "  if [ xlist1 -nt marker ] && tail -c 3 xlist1 | grep -q ')'; then",
        "    kill -9 $pid; wait $pid 2>/dev/null",
        # a run that ended before the kill exits 0: it was not killed half-way
        "    if [ $? -eq 137 ]; then echo killed; else echo finished; fi; exit 0; fi",
        "done; echo finished", sep = "\n")
      outcome <- system2("sh", c("-c", shQuote(script), "sh", shQuote(folder), shQuote(path),
                                 shQuote(console)), stdout = TRUE)
      file.remove(file.path(folder, "marker"))
      if (identical(outcome, "killed")) return(TRUE)
    }
    FALSE
  }
  cases <- list(
    list(console = "log", what = "its console in the folder's log",
         expect = "norm1d-kernel3-14/log does not end with the run's last line \"Done.\""),
    list(console = file.path(directory, "elsewhere.log"), what = "its console elsewhere",
         expect = "norm1d-kernel3-14/xvals is not the trajectory of the log's progress lines"))
  for (case in cases) {
    check(paste0("a rerun with ", case$what, " is killed after it wrote xlist1"),
          killed_rerun(case$console))
    run <- run_analysis(directory, "norm1d-kernel3-14")
    message <- grep("^analysis of norm1d-kernel3-14 failed: refused: norm1d-kernel3-14 is not one complete run: ",
                    run$output, value = TRUE)
    check(paste0("rerun with ", case$what, ": exit status 1"), run$status == 1)
    check(paste0("rerun with ", case$what, ": the refusal names the folder and the fault"),
          length(message) == 1 && grepl(case$expect, message, fixed = TRUE))
    if (case$console != "log")
      check("rerun with its console elsewhere: xlist1 is named as not of one run",
            length(message) == 1 &&
              grepl("norm1d-kernel3-14/xlist1 moves ", message, fixed = TRUE))
    cat(message, sep = "\n")
    check(paste0("rerun with ", case$what, ": no diagnostics written"),
          !file.exists(file.path(folder, "diagnostics.csv")))
  }
}

# Real runs read through their descriptions: the learned g of a run with --set graphsp=10
# (the plane, recorded) and --set table_spacing=0.02 (the line, described by its program)
# lies on the described axes in the run's summary; a folder that mixes two runs (a rerun
# with another seed and scale, with and without the first run's run.json left in it) and a
# study folder whose record names another program are refused, naming the file.
group_described <- function(programs) {
  source(file.path(root, "analysis", "study", "runs.R"))
  directory <- tempfile("analysis-described-")
  dir.create(directory)
  small <- c("--set", "iterations=500", "--set", "chain_length=3000", "--set", "trials=300")
  ran <- function(folder, name, arguments) {
    dir.create(file.path(directory, folder), recursive = TRUE, showWarnings = FALSE)
    status <- run_program(directory, folder, program_path(programs, name), arguments)
    check(paste0(folder, ": ", name, " ", paste(arguments, collapse = " "), " runs"), status == 0)
  }
  near_points <- function(a, b) length(a) == length(b) && max(abs(a - b)) < 1e-9

  ran("graphsp/ex4-c1", "ex4-c1", c("--seed", "1", "--record", "--set", "graphsp=10", small))
  plane <- read_results(file.path(directory, "graphsp/ex4-c1"))
  curve <- run_curve(plane)
  axis <- axis_points(plane$description$grid$axes[[1]])
  check("graphsp=10: the description's axes, 600 points from -30 by 0.1, the last at 30",
        near_points(axis, c((-300:298) / 10, 30)) &&
          near_points(axis_points(plane$description$grid$axes[[2]]), axis))
  check("graphsp=10: the run summary's curve on every third described point of each axis",
        near_points(unique(curve$x1), axis[seq(1, 600, by = 3)]) &&
          near_points(unique(curve$x2), axis[seq(1, 600, by = 3)]) && nrow(curve) == 200^2)

  ran("spacing/norm1d-kernel3-14", "norm1d-kernel3-14", c("--seed", "1", "--set", "table_spacing=0.02", small))
  line <- read_results(file.path(directory, "spacing/norm1d-kernel3-14"))
  curve <- run_curve(line)
  check("table_spacing=0.02, no run.json: the program describes the table [-50, 150)",
        is.null(line$run_record) && identical(unlist(line$description$table$window), c(-50, 150)))
  check("table_spacing=0.02: the run summary's curve at -50 + 0.02 i, i from 0 to 10000",
        near_points(curve$x, -50 + 0.02 * (0:10000)) && identical(curve$g, line$g))

  mixed <- "mixed/ex1-kernel1"
  stale <- "stale/ex1-kernel1"
  for (folder in c(mixed, stale)) {
    ran(folder, "ex1-kernel1", c("--seed", "1", if (folder == stale) "--record", small))
    ran(folder, "ex1-kernel1", c("--seed", "2", "--scale", "fixed", small))
  }
  ran("ex4-base/learned/seed-1", "ex4-c1", c("--seed", "1", "--record", small))
  refusals <- list(
    list(mixed, paste0(mixed, "/gvals is not a file that this run writes")),
    list(mixed, paste0(mixed, "/xvals is not a file that this run writes")),
    list(stale, paste0(stale, "/run.json gives the scale learned, ", stale, "/log fixed=2.38")),
    list("ex4-base/learned/seed-1",
         "ex4-base/learned/seed-1/run.json names the program 'ex4-c1', not ex4-base, the program of its place"))
  for (case in refusals) {
    run <- run_analysis(directory, case[[1]])
    check(paste0(case[[1]], ": refused, naming ", case[[2]]),
          run$status == 1 && any(grepl(case[[2]], run$output, fixed = TRUE)))
    if (run$status != 1 || !any(grepl(case[[2]], run$output, fixed = TRUE)))
      cat("  got: ", run$output[length(run$output)], "\n", sep = "")
  }
}

# The paired comparison of a study's variants, the flags and the ranking, on a small
# table of runs: program p, the reference r and the variant v, seeds 1 to 4.
group_ranking <- function() {
  source(file.path(root, "analysis", "study", "runs.R"))
  compare <- function(values, reference, seeds = seq_along(values))
    paired_comparison(values, seeds, reference, seq_along(reference))
  near <- function(a, b) all(is.finite(a) == is.finite(b)) &&
    all(abs(a[is.finite(a)] - b[is.finite(b)]) <= 1e-12 * abs(b[is.finite(b)]))
  # log ratios 0, 1, 2: mean 1, sd 1; the interval 1 -+ qt(0.95, 2) / sqrt(3)
  cases <- list(
    list("three seeds: e, with its 90% t-interval", compare(exp(0:2), c(1, 1, 1)),
         c(2.71828182845904509, 0.50365968817685314, 14.67073159195556897, 3)),
    list("paired seed by seed: the reference's own spread cancels",
         compare(exp(0:2) * c(5, 50, 500), c(5, 50, 500)),
         c(2.71828182845904509, 0.50365968817685314, 14.67073159195556897, 3)),
    list("a seed without a finite value above 0 on either side is left out",
         compare(c(2, 4, 8, 2, 0, NA, 3), c(1, 1, 1, 1, 1, 1, Inf)),
         c(exp(mean(log(c(2, 4, 8, 2)))), exp(mean(log(c(2, 4, 8, 2))) - 0.78089058429613301),
           exp(mean(log(c(2, 4, 8, 2))) + 0.78089058429613301), 4)),
    list("only the seeds both ran", compare(c(2, 4, 8), c(1, 1, 1, 1), seeds = c(2, 3, 9)),
         c(sqrt(8), NA, NA, 2)),
    list("two seeds: the ratio, no interval", compare(c(2, 8), c(1, 1)), c(4, NA, NA, 2)),
    list("one seed: the ratio, no interval", compare(3, 1), c(3, NA, NA, 1)),
    list("no common seed: nothing", compare(c(0, NA), c(1, 1)), c(NA, NA, NA, 0)),
    list("the reference against itself: 1 [1, 1]", compare(c(3, 5, 7), c(3, 5, 7)),
         c(1, 1, 1, 3)))
  for (case in cases)
    check(paste0("paired comparison, ", case[[1]], " (", paste(format(case[[2]]), collapse = " "),
                 ")"), identical(names(case[[2]]), c("ratio", "low", "high", "seeds")) &&
            near(unname(case[[2]]), case[[3]]))

  runs <- data.frame(program = "p", variant = rep(c("r", "v"), each = 4), seed = rep(1:4, 2),
                     folder = paste0("p/", rep(c("r", "v"), each = 4), "/seed-", 1:4),
                     verdict = c(rep("pass", 4), "pass", "fail", "not enough draws", "pass"),
                     failed_checks = c(rep("", 5), "start mean", "ess", ""),
                     rhat = c(1, 1.0101, 1.01, 1, 1, 1, NA, 1),
                     largest_abs_z = c(1, 1, 4, 4.01, 1, Inf, 1, 1),
                     # v: more per draw and per second of the chains, less per second of the run
                     ess_bulk_per_run_second = c(10, 20, 30, 40, 5, 10, 15, 20),
                     ess_bulk_per_second = c(10, 20, 30, 40, 20, 40, 60, 80),
                     ess_bulk_per_draw = rep(c(0.1, 0.2), each = 4), stringsAsFactors = FALSE)
  runs$flags <- run_flags(runs)
  check("flags: R-hat above 1.01, |z| above 4 (or not finite), a stuck start",
        identical(runs$flags, c("", "rhat", "", "z", "", "z start", "rhat", "")))
  ranking <- variant_ranking(runs, "r")
  v <- ranking[ranking$variant == "v", ]
  check("ranked by bulk ESS per processor second of the whole run, not of the chains",
        identical(ranking$variant, c("r", "v")) && all(ranking$rank == c(1, 2)))
  check("the variant's paired ratios: 1/2 per second of the run, 2 of the chains and per draw",
        near(c(v$ratio_ess_bulk_per_run_second, v$ratio_ess_bulk_per_second,
               v$ratio_ess_bulk_per_draw, v$seeds_ess_bulk_per_draw), c(0.5, 2, 2, 4)))
  check("the verdict's outcomes of N, the failed checks counted, the flagged runs by folder",
        v$passes == 2 && v$short == 1 && v$fails == 1 && v$runs == 4 &&
          v$failed == "ess 1, mean 1, start 1" && v$flagged_rhat == "p/v/seed-3" &&
          v$flagged_z == "p/v/seed-2" && v$flagged_start == "p/v/seed-2" &&
          v$flagged_seeds == "2 3")

  # How the report's tables print a figure: one formatter, to the digits that matter, as
  # plain numbers, a -0 as 0 and a value that is not finite as a dash.
  printed <- list(
    list("ESS", "ess_bulk_per_second", c(1077.9, 0.0871, 580000, 12.5, NA),
         c("1100", "0.087", "580000", "12", "\u2013")),
    list("the ranking's ESS per second of the run", "ess_bulk_per_run_second", 3849.2, "3800"),
    list("a ratio", "ratio", c(0.966, 140.2), c("0.97", "140")),
    list("R-hat, to 3 decimals", "rhat", c(1.00123, 1), c("1.001", "1.000")),
    list("the learned g: -0 as 0", "g_q95", c(-0, -0.01234), c("0", "-0.0123")),
    list("a figure without a format: 4 significant figures", "no_such_figure", 2 / 3, "0.6667"))
  for (case in printed)
    check(paste0("format_figure, ", case[[1]], ": ", paste(case[[4]], collapse = " ")),
          identical(format_figure(case[[2]], case[[3]]), case[[4]]))
  check("format_figure: the dash chosen for a console", format_figure("rhat", Inf, "-") == "-")
  # A run summary's numbers as JSON: the fewest digits that read back as the same double,
  # the values JSON has no number for as strings or null, and no warning (a column of NA,
  # such as a scale without g's range, left one in every run's log).
  written <- withCallingHandlers(json_elements(c(0.1 + 0.2, 1 / 3, NA, NaN, Inf, -Inf, -0, 2)),
                                 warning = function(w) stop("a warning: ", conditionMessage(w)))
  check(paste0("json_elements: ", paste(written, collapse = " ")),
        identical(written, c("0.30000000000000004", "0.3333333333333333", "null", "\"NaN\"",
                             "\"Inf\"", "\"-Inf\"", "-0.0", "2")))
  # A table of 20 rows is plain HTML (cells as given, a bar too, numbers aligned right); one
  # of 21 is the sortable widget.
  knitr::opts_knit$set(rmarkdown.pandoc.to = "html")
  table_of <- function(rows) paste(capture.output(page_table(
    list(seq_len(rows), rep("a|b", rows)), c("rank", "variant"), right = c(TRUE, FALSE),
    keys = list(seq_len(rows)), id = "t")), collapse = "\n")
  plain <- table_of(20)
  check("a table of 20 rows: plain, each cell as given, numbers aligned right",
        grepl("<table id=\"t\"", plain, fixed = TRUE) && !grepl("datatables", plain) &&
          lengths(regmatches(plain, gregexpr("<tr>", plain))) == 21 &&
          grepl("<td style=\"text-align: right\">20</td><td>a|b</td>", plain, fixed = TRUE))
  check("a table of 21 rows: the sortable widget, in the order given",
        grepl("class=\"datatables html-widget", table_of(21), fixed = TRUE) &&
          grepl("\"order\":[]", table_of(21), fixed = TRUE))

  # Seeds a paired comparison needs: the least n >= 3 with t(0.95, n - 1) s / sqrt(n) < |m|.
  # Log ratios 0, 1, 2 (m = 1, s = 1): n = 3 gives 2.920 / 1.732 = 1.686, n = 4 2.353 / 2 =
  # 1.177, n = 5 2.132 / 2.236 = 0.953, so 5.
  needed <- list(
    list("log ratios 0, 1, 2: 5 seeds", c(0, 1, 2), c(3, 1, 1, 5)),
    list("no spread: the fewest seeds with an interval", c(1, 1, 1), c(3, 1, 0, 3)),
    list("mean 0: never", c(-1, 1), c(2, 0, sqrt(2), NA)),
    list("a ratio of about 1 (m = 0.005, s = 1.42): more than the most seeds",
         c(-1, 1.01), c(2, 0.005, 1.005 * sqrt(2), NA)),
    list("one seed: no sd", 0.5, c(1, 0.5, NA, NA)))
  for (case in needed)
    check(paste0("seeds needed, ", case[[1]]),
          identical(names(seeds_needed(case[[2]])), c("seeds", "mean", "sd", "needed")) &&
            near(unname(seeds_needed(case[[2]])), case[[3]]))
  # learned (no --scale, no --set) against fixed (--scale fixed), whatever their names and
  # their target's options; the swept and other variants left out
  paired <- data.frame(program = "p", target = "t",
                       variant = rep(c("as-defined", "usual", "swept", "global"), each = 3),
                       options = rep(c("--target funnel", "--target funnel --scale fixed",
                                       "--target funnel --set C=0.1", "--target funnel --scale global"),
                                     each = 3),
                       seed = rep(1:3, 4), ess_bulk_per_draw = c(exp(0:2), 1, 1, 1, 9, 9, 9, 7, 7, 7),
                       stringsAsFactors = FALSE)
  found <- learned_against_fixed(paired, "ess_bulk_per_draw")
  check("learned against fixed: found by their options, 5 seeds needed, the ratio e",
        nrow(found) == 1 && found$learned == "as-defined" && found$fixed == "usual" &&
          found$needed == 5 && near(found$ratio, exp(1)))
  check("learned against fixed: none where the study has no fixed scale",
        is.null(learned_against_fixed(paired[paired$variant != "usual", ], "ess_bulk_per_draw")))

  # The responses to a swept setting: a figure's median and band over the seeds by value,
  # an outcome of the verdict as its share of the seeds (2 of 3 pass: 2/3, not the median 1)
  source(file.path(root, "analysis", "study", "sweep.R"))
  swept <- data.frame(program = "p", variant = rep(c("learned:C=0.1", "learned:C=1"), each = 3),
                      options = rep(c("--set C=0.1", "--set C=1"), each = 3), seed = rep(1:3, 2),
                      folder = paste0("p/C=", rep(c("0.1", "1"), each = 3), "/seed-", 1:3),
                      sweep_setting = "C", sweep_value = rep(c("0.1", "1"), each = 3),
                      verdict = c("pass", "fail", "pass", "fail", "fail", "not enough draws"),
                      ess_bulk_per_second = c(1, 2, 3, 10, 20, 40), ess_bulk_per_draw = 0.1,
                      adaptation_acceptance = 0.23, acceptance_mean = 0.2, g_q05 = -0.1,
                      g_q95 = c(0, 0.1, 0.2, NA, NA, NA), sigma_follows = NA,
                      stringsAsFactors = FALSE)
  table <- sweep_responses(tempdir(), swept)[[1]]$table
  check("responses: by value, the median and band over the seeds",
        identical(table$value, c(0.1, 1)) && identical(table$runs, c(3L, 3L)) &&
          near(c(table$ess_bulk_per_second, table$ess_bulk_per_second_q05), c(2, 20, 1.1, 11)))
  check("responses: the verdict's outcomes as shares of the seeds, without a band",
        near(c(table$verdict_pass, table$verdict_fail, table$verdict_not_enough_draws),
             c(2 / 3, 0, 1 / 3, 2 / 3, 0, 1 / 3)) && all(is.na(table$verdict_pass_q05)))
  check("responses: a figure no run of a value has is NA there",
        near(table$g_q95, c(0.1, NA)) && all(is.na(table$sigma_follows)))
}

# Membership tables over programs/list, each program asked through its own --describe,
# --check and --help (the built programs given by their paths):
#   - every program is known to the analysis, which reads its description, with the kind
#     of its line in the list (the line's kinds line and two_mode, or plane);
#   - every target the C++ knows for the program resolves in the analysis' definitions
#     with the C++'s dimension and default parameters: the program's own, and each that
#     the refusal of an unknown --target names;
#   - every setting the program's description has, under the learned scale and the two
#     covariance scales, appears in the --set paragraph of its usage text.
program_list <- function() {
  lines <- grep("^[^#]", readLines(file.path(root, "programs", "list")), value = TRUE)
  fields <- strsplit(lines, " +")
  data.frame(name = vapply(fields, `[`, "", 1), dimension = vapply(fields, `[`, "", 2))
}

kind_dimension <- c(line = "line", two_mode = "line", plane = "plane")

# What the program prints on standard output and standard error, with its exit status.
program_output <- function(path, arguments) {
  output <- suppressWarnings(system2(path, shQuote(arguments), stdout = TRUE, stderr = TRUE))
  list(status = if (is.null(attr(output, "status"))) 0L else attr(output, "status"), lines = output)
}

# The targets that the program's refusal of an unknown target names: "expected A, B or C".
known_targets <- function(path) {
  refusal <- program_output(path, c("--target", "no-such-target", "--check"))
  line <- grep("unknown target 'no-such-target': expected ", refusal$lines, value = TRUE)
  if (refusal$status != 2L || length(line) != 1) return(character())
  strsplit(sub(".*: expected ", "", line), ", | or ")[[1]]
}

# The names of the --set paragraph of a usage text: from "--set NAME=VALUE" to the next option.
usage_setting_words <- function(help) {
  first <- grep("^  --set NAME=VALUE", help)
  options <- grep("^  --", help)
  last <- min(c(options[options > first], length(help) + 1)) - 1
  unlist(strsplit(paste(help[first:last], collapse = " "), "[^A-Za-z0-9_]+"))
}

group_membership <- function(programs) {
  listed <- program_list()
  check("programs/list names programs", nrow(listed) > 0)
  bin <- dirname(programs[1])
  for (k in seq_len(nrow(listed))) {
    name <- listed$name[k]
    path <- program_path(programs, name)
    label <- paste0(name, " (", listed$dimension[k], ")")
    if (!check(paste0(label, ": built and given to the test"), !is.na(path))) next
    description <- tryCatch(ask_program(dirname(path), name, character(), name),
                            error = function(e) NULL)
    if (!check(paste0(label, ": described to the analysis"),
               !is.null(description) && identical(description$program, name))) next
    check(paste0(label, ": the analysis' kind ", experiment_kind(description), " is of the list's dimension"),
          identical(unname(kind_dimension[experiment_kind(description)]), listed$dimension[k]))

    dimension <- description$dimension
    own <- description$target$defined
    check(paste0(label, ": its own target ", own, " resolves in the analysis"),
          error_of(target_definition(own, list(), dimension)) == "")
    targets <- known_targets(path)
    check(paste0(label, ": the refusal of an unknown target names the targets it knows"), length(targets) > 0)
    for (target in targets) {
      described <- program_output(path, c("--target", target, "--describe"))
      cpp <- if (described$status == 0L) jsonlite::parse_json(paste(described$lines, collapse = "\n"))$target
      defined <- tryCatch(target_definition(target, list(), dimension), error = function(e) NULL)
      check(paste0(label, ": target ", target, " resolves in the analysis with the C++'s defaults"),
            !is.null(cpp) && !is.null(defined) && identical(as.integer(defined$dimension), dimension) &&
              setequal(names(cpp$parameters), names(defined$parameters)) &&
              all(vapply(names(cpp$parameters), function(p)
                isTRUE(all.equal(cpp$parameters[[p]], unname(defined$parameters[[p]]))), TRUE)))
    }

    help <- program_output(path, "--help")
    words <- usage_setting_words(help$lines)
    settings <- unique(unlist(lapply(c("learned", "covariance", "covariance-robust"), function(scale) {
      d <- program_output(path, c("--scale", scale, "--describe"))
      if (d$status == 0L) names(jsonlite::parse_json(paste(d$lines, collapse = "\n"))$settings)
    })))
    check(paste0(label, ": described settings under three scales"), length(settings) > 0)
    missing <- setdiff(settings, words)
    check(paste0(label, ": every described setting in the usage text's --set",
                 if (length(missing)) paste0(" (missing: ", paste(missing, collapse = ", "), ")")),
          help$status == 0L && length(missing) == 0)
  }
  unlisted <- setdiff(basename(programs), listed$name)
  check(paste0("every program given is in programs/list",
               if (length(unlisted)) paste0(" (not: ", paste(unlisted, collapse = ", "), ")")),
        length(unlisted) == 0)
}

arguments <- commandArgs(trailingOnly = TRUE)
group <- arguments[1]
# the groups of built programs: those programs describe their runs
if (length(arguments) > 1) options(analysis.bin = dirname(arguments[2]))
tests <- list(reading = group_reading, failures = group_failures, analysis = group_analysis,
              statistics = group_statistics, targets = group_targets, ranking = group_ranking,
              verdicts = function() group_verdicts(arguments[-1]),
              target_verdicts = function() group_target_verdicts(arguments[-1]),
              uniformity = function() group_uniformity(arguments[-1]),
              calibration = function() group_calibration(arguments[-1]),
              refusal = function() group_refusal(arguments[-1]),
              described = function() group_described(arguments[-1]),
              membership = function() group_membership(arguments[-1]))
if (is.na(group) || is.null(tests[[group]])) {
  cat("usage: Rscript test-analysis.R ", paste(names(tests), collapse = "|"),
      " [PROGRAM...]\n", sep = "")
  quit(status = 2)
}
tests[[group]]()
cat(passed, " passed, ", failed, " failed\n", sep = "")
quit(status = if (failed == 0L && passed > 0L) 0L else 1L, save = "no")
