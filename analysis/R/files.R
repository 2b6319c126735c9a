# Reading one results folder: the R-vector files, the run report and the console log.
#
# A result file is R source: assignments `name = c(values)` followed, in some files, by a
# plotting command such as hist(xvals). Files are parsed, never sourced: each assignment of a
# c() of numbers is evaluated in an environment that holds nothing but `c` and unary minus,
# and every other top-level call is captured as text (it is a plotting command) and not run,
# so reading opens no graphics device.

analysis_error <- function(...) {
  stop(structure(class = c("analysis_error", "error", "condition"),
                 list(message = paste0(...), call = NULL)))
}

# A small file of a results folder (run.json, provenance.json, a run's summary, its
# diagnostics table, the report and the console log), read whole as text: a regular file
# (not a link to a device or a pipe) of at most `limit` bytes and no NUL byte, else refused
# before it is read.
read_small_file <- function(path, limit) {
  if (!file.exists(path)) analysis_error("missing file '", path, "'")
  if (!utils::file_test("-f", path))
    analysis_error("cannot read '", path, "': it is not a regular file")
  size <- file.size(path)
  if (size > limit)
    analysis_error("refused: '", path, "' holds ", format(size, scientific = FALSE),
                   " bytes, more than the ", format(limit, scientific = FALSE),
                   " that such a file can hold: it is damaged or not of a run")
  if (size == 0) return("")
  con <- file(path, "rb")
  on.exit(close(con))
  bytes <- readBin(con, "raw", n = size)
  nul <- which(bytes == as.raw(0))
  if (length(nul))
    analysis_error("cannot read '", path, "': it is damaged (a NUL byte at byte ", nul[1], ")")
  rawToChar(bytes)
}

# A JSON file of at most `limit` bytes as R values (jsonlite's, simplified to vectors and
# data frames when `simplify`); a file that is not one JSON value is refused as damaged,
# with the place where reading stopped.
read_json_file <- function(path, limit, simplify = FALSE) {
  text <- read_small_file(path, limit)
  tryCatch(jsonlite::parse_json(text, simplifyVector = simplify), error = function(e) {
    lines <- trimws(strsplit(conditionMessage(e), "\n")[[1]])
    lines <- lines[nzchar(lines)]
    analysis_error("cannot read '", path, "': it is not valid JSON, so it is damaged (",
                   lines[1], if (length(lines) > 1) paste0(", at '", lines[2], "'"), ")")
  })
}

# A CSV table of at most `limit` bytes, as utils::read.csv reads it.
read_csv_file <- function(path, limit) {
  text <- read_small_file(path, limit)
  tryCatch(utils::read.csv(text = text, stringsAsFactors = FALSE), error = function(e)
    analysis_error("cannot read '", path, "': it is not a CSV table, so it is damaged (",
                   conditionMessage(e), ")"))
}

# The size in bytes that the small files may reach: a run's record, provenance
# and diagnostics table hold kilobytes, its report and console log a line per 100
# adaptation iterations (at most 1000000) and a few per chain.
small_file_limit <- 4 * 1024^2

# Only what a written value can contain: c(), numbers, a leading minus, and the C library's
# spellings of non-finite values, nan and inf.
value_environment <- list2env(list(c = base::c, `-` = base::`-`, nan = NaN, inf = Inf),
                              parent = emptyenv())

plotting_functions <- c("plot", "hist", "lines", "points", "image", "contour")

# A result file of a folder: NAME as the program wrote it, or NAME.gz where NAME is absent
# (a finished study compresses its runs' chain and grid files); NAME when neither is there,
# so that the message names the file the program writes.
result_path <- function(folder, name) {
  plain <- file.path(folder, name)
  packed <- paste0(plain, ".gz")
  if (!file.exists(plain) && file.exists(packed)) packed else plain
}

# The most values a result file holds when its run's sizes are not known: a planar chain
# of 10000000 states (the longest the programs take), two values per state.
largest_file_values <- 2e7

# The text of a result file, plain or gzip-compressed (a name ending in .gz), read in
# pieces and refused as soon as it holds more than a file of `values` values can: a line
# per value and a few more for the blocks' ends and the trailer, each line under 320 bytes
# (the "%f" of the largest double is 317 characters, with ",\n" after it). So a small
# compressed file that expands without end (a compression bomb) is refused after the bytes
# its values allow, not decompressed in full. A compressed file is one gzip stream: its
# last four bytes give the size of what it holds (modulo 2^32), which a cut stream or bytes
# after the stream make disagree; its size is checked against the limit before it is read.
read_result_text <- function(path, values) {
  if (!utils::file_test("-f", path))
    analysis_error("cannot read '", path, "': it is not a regular file")
  lines_allowed <- values + 64
  too_large <- function(what)
    analysis_error("cannot read '", path, "': it holds ", what, ", more than a file of ",
                   format(values, scientific = FALSE), " values can: it is damaged or not ",
                   "of this run (read no further)")
  packed <- endsWith(path, ".gz")
  stated <- NA
  if (packed) {
    size <- file.size(path)
    con <- file(path, "rb")
    head <- readBin(con, "raw", 2)
    if (size >= 18) {
      seek(con, size - 4)
      tail <- as.integer(readBin(con, "raw", 4))
      stated <- sum(tail * 256^(0:3))
    }
    close(con)
    if (size < 18 || !identical(head, as.raw(c(0x1f, 0x8b))))
      analysis_error("cannot read '", path, "': it is not a gzip file, so it is damaged")
    if (stated > lines_allowed * 320)
      analysis_error("cannot read '", path, "': its gzip trailer gives a size of ",
                     format(stated, scientific = FALSE), " bytes, more than a file of ",
                     format(values, scientific = FALSE), " values takes: it is cut, has ",
                     "bytes after its compressed stream, or is not of this run (not ",
                     "decompressed)")
  }
  con <- if (packed) gzfile(path, "rb") else file(path, "rb")
  on.exit(close(con))
  chunks <- list()
  total <- 0
  lines <- 0
  line_start <- 1
  repeat {
    # a cut stream ends where it ends: the trailer's size then disagrees
    chunk <- suppressWarnings(readBin(con, "raw", 1048576))
    if (!length(chunk)) break
    ends <- total + which(chunk == as.raw(10))
    starts <- c(line_start, ends + 1)
    # the lines of the chunk, the last one perhaps continued in the next
    widths <- c(ends, total + length(chunk) + 1) - starts
    if (max(widths) >= 320)
      too_large(paste0("a line of 320 bytes or more (from byte ",
                       format(starts[which.max(widths)], scientific = FALSE), ")"))
    line_start <- starts[length(starts)]
    total <- total + length(chunk)
    lines <- lines + length(ends)
    if (lines > lines_allowed) too_large(paste0("more than ", format(lines_allowed,
                                                scientific = FALSE), " lines"))
    chunks[[length(chunks) + 1]] <- chunk
  }
  if (packed && stated != total %% 2^32)
    analysis_error("cannot read '", path, "': its gzip stream holds ",
                   format(total, scientific = FALSE), " bytes, its trailer says ",
                   format(stated, scientific = FALSE), ": the file is cut, or has bytes ",
                   "after its compressed stream, so it is damaged")
  bytes <- do.call(c, chunks)
  if (is.null(bytes)) return("")
  nul <- which(bytes == as.raw(0))
  if (length(nul))
    analysis_error("cannot read '", path, "': it is damaged (a NUL byte at byte ", nul[1], ")")
  rawToChar(bytes)
}

# Reads one R-vector file, plain or gzip-compressed, of at most `values` values (read in
# full up to that bound, refused past it). The result is a list with `vectors` (named list
# of doubles, in file order) and `commands` (the captured top-level calls, as calls).
read_rvector_file <- function(path, values = largest_file_values) {
  name <- basename(path)
  if (!file.exists(path)) analysis_error("missing file '", path, "'")
  text <- read_result_text(path, values)
  laid_out <- read_program_layout(text, path)
  if (!is.null(laid_out)) return(laid_out)
  expressions <- tryCatch(
    parse(text = text, keep.source = FALSE),
    error = function(e) analysis_error(
      "cannot read '", path, "': it is not complete R, the file is truncated or damaged (",
      sub("\n.*", "", sub("^<text>:", "line ", conditionMessage(e))), ")"))
  vectors <- list()
  commands <- list()
  for (expression in as.list(expressions)) {
    is_assignment <- is.call(expression) && length(expression) == 3 &&
      as.character(expression[[1]]) %in% c("=", "<-") && is.symbol(expression[[2]])
    if (is_assignment) {
      value <- expression[[3]]
      if (!(is.call(value) && identical(value[[1]], as.name("c"))))
        analysis_error("cannot read '", path, "': ", deparse(expression[[2]]),
                       " is not assigned a c() of numbers")
      values <- tryCatch(eval(value, value_environment), error = function(e) NULL)
      if (!is.double(values))
        analysis_error("cannot read '", path, "': ", deparse(expression[[2]]),
                       " holds something other than numbers")
      vectors[[as.character(expression[[2]])]] <- values
    } else if (is.call(expression) && is.symbol(expression[[1]]) &&
               as.character(expression[[1]]) %in% plotting_functions) {
      commands[[length(commands) + 1]] <- expression
    } else {
      analysis_error("cannot read '", path, "': unexpected content '",
                     substr(paste(deparse(expression), collapse = " "), 1, 60), "'")
    }
  }
  list(name = name, vectors = vectors, commands = commands)
}

# The programs' own layout, read as one string: `NAME = c(` or `NAME=c(`, the values each
# followed by a comma and a line end but the last, which is followed by the closing
# parenthesis; around the blocks only white space and plotting commands. Parsing a file of
# 810000 values as R takes seconds; this takes a tenth of one and gives the same doubles
# (scan and the parser read the decimal strings with R's one conversion). Anything else, a
# damaged file included, gives NULL, and the file is parsed as R.
read_program_layout <- function(text, path) {
  if (!nzchar(text)) return(NULL)
  if (grepl("\r", text, fixed = TRUE)) text <- gsub("\r\n", "\n", text, fixed = TRUE)
  openings <- gregexpr("c(", text, fixed = TRUE)[[1]]
  if (openings[1] == -1) return(NULL)
  # the start of the line of each "c(", and whether that line up to it is a header
  headers <- vapply(openings, function(at) {
    before <- substr(text, max(1, at - 64), at - 1)
    breaks <- gregexpr("\n", before, fixed = TRUE)[[1]]
    if (breaks[1] == -1 && at > 65) return(NA_real_)
    line <- if (breaks[1] == -1) before else substring(before, max(breaks) + 1)
    if (grepl("^[A-Za-z][A-Za-z0-9_.]* ?= ?$", line)) at - nchar(line) else NA_real_
  }, numeric(1))
  if (anyNA(headers)) return(NULL)
  header_ends <- openings + 2
  closings <- gregexpr(")", text, fixed = TRUE)[[1]]
  vectors <- list()
  outside <- character()
  previous_end <- 0
  for (i in seq_along(headers)) {
    close <- closings[closings > header_ends[i]][1]
    if (is.na(close) || (i < length(headers) && close > headers[i + 1])) return(NULL)
    name <- sub("^([A-Za-z0-9_.]+).*", "\\1", substr(text, headers[i], header_ends[i] - 1))
    values <- block_values(charToRaw(substr(text, header_ends[i], close - 1)))
    if (is.null(values)) return(NULL)
    vectors[[name]] <- values
    outside <- c(outside, substr(text, previous_end + 1, headers[i] - 1))
    previous_end <- close
  }
  outside <- c(outside, substr(text, previous_end + 1, nchar(text, type = "bytes")))
  rest <- paste(outside, collapse = "\n")
  commands <- list()
  if (grepl("[^[:space:]]", rest)) {
    expressions <- tryCatch(parse(text = rest, keep.source = FALSE), error = function(e) NULL)
    if (is.null(expressions)) return(NULL)
    for (call in as.list(expressions)) {
      if (!(is.call(call) && is.symbol(call[[1]]) &&
            as.character(call[[1]]) %in% plotting_functions)) return(NULL)
      commands[[length(commands) + 1]] <- call
    }
  }
  list(name = basename(path), vectors = vectors, commands = commands)
}

# The values of one block of the programs' layout, its bytes between "c(" and ")": a value
# on each line, every line but the last ended by ",\n". scan reads it as fields separated by
# commas, so that each line but the last gives its value and an empty field (NA): a block of
# any other form (a line without a comma or with two, a word that is not a number, NA
# written) gives NULL. No string is made of a value, which is where the time of splitting the
# text into words went.
block_values <- function(block) {
  con <- rawConnection(block)
  on.exit(close(con))
  fields <- tryCatch(scan(con, what = double(), sep = ",", quote = "", na.strings = character(),
                          quiet = TRUE), error = function(e) NULL)
  if (length(fields) %% 2 != 1) return(NULL)
  values <- fields[c(TRUE, FALSE)]
  ends <- fields[c(FALSE, TRUE)]
  if (!all(is.na(ends) & !is.nan(ends)) || anyNA(values[!is.nan(values)])) return(NULL)
  values
}

# The vector `variable` of a file read by read_rvector_file, of length `expected` when given.
file_vector <- function(file, variable, path, expected = NULL) {
  values <- file$vectors[[variable]]
  if (is.null(values))
    analysis_error("'", path, "' has no vector ", variable, " (truncated?)")
  if (!is.null(expected) && length(values) != expected)
    analysis_error("'", path, "': ", variable, " holds ", length(values), " values, ",
                   expected, " expected (truncated?)")
  values
}

# --- the description of a run ------------------------------------------------------------
#
# Every fact of a run (its program, dimension, target, scale, settings, sizes, grid axes,
# the files it writes and its report's lines) comes from its description, as the program
# gives it with --describe: from the folder's run.json, which holds it, or, in a folder
# without one, from the built program, asked with the options that the log's opening lines
# name. The analysis keeps no table of programs, windows or grids of its own.

# The version of the description's layout that the analysis reads.
description_schema <- 1L

# Where the built programs are asked for a description: --bin of the analysis' scripts.
program_folder <- function() getOption("analysis.bin", file.path("build", "bin"))

# What the console log's opening lines (those before "Here we go!") say the run ran with:
# its target ("Target: NAME (KEY = VALUE, ...; the scale model as defined)."), its scale
# ("Scale: MODE (...)") and its changed settings ("Settings: NAME = VALUE (defined: D),
# ..."), and the command-line options that give them. Values are printed as the shortest
# decimal that reads back as the same double, so the options repeat the run's values.
log_options <- function(lines) {
  opening <- lines[seq_len(match("Here we go!", lines, nomatch = length(lines) + 1L) - 1L)]
  first <- function(pattern) {
    found <- Filter(length, regmatches(opening, regexec(pattern, opening)))
    if (length(found)) found[[1]] else NULL
  }
  pairs <- function(text, pattern) {
    found <- regmatches(text, gregexpr(pattern, text))[[1]]
    stats::setNames(sub(pattern, "\\2", found), sub(pattern, "\\1", found))
  }
  target <- first("^Target: ([^ ]+) [(](.*); the scale model as defined[)][.]$")
  scale <- first("^Scale: ([^ ]+) [(]")
  settings <- first("^Settings: (.*)[.]$")
  result <- list(
    target = if (!is.null(target)) list(name = target[2], parameters =
      pairs(target[3], "([A-Za-z0-9_]+) = ([^,;]+)")),
    scale = if (is.null(scale)) "learned" else scale[2],
    settings = if (is.null(settings)) character()
               else pairs(settings[2], "([A-Za-z0-9_]+) = ([^ ,]+) [(]defined: [^)]*[)]"))
  result$arguments <- c(
    if (!is.null(result$target)) c("--target", paste0(result$target$name, if (length(result$target$parameters))
      paste0(":", paste0(names(result$target$parameters), "=", result$target$parameters, collapse = ",")))),
    if (!is.null(scale)) c("--scale", result$scale),
    if (length(result$settings)) as.vector(rbind("--set", paste0(names(result$settings), "=", result$settings))))
  result
}

# The program whose run a folder holds, by its place: a study's PROGRAM/VARIANT/seed-N,
# else the folder's own name (results/NAME); NA where the name cannot be a program's.
program_of_place <- function(folder) {
  path <- normalizePath(folder)
  name <- if (grepl("^seed-[0-9]+$", basename(path))) basename(dirname(dirname(path))) else basename(path)
  if (grepl("^[A-Za-z0-9][A-Za-z0-9._-]*$", name)) name else NA_character_
}

# The description that the program in `bin` gives for these options, or NULL where `bin`
# holds no such program. system2 quotes the command, and each argument is quoted here for
# the shell: nothing of the folder runs.
ask_program <- function(bin, program, arguments, folder) {
  path <- file.path(bin, program)
  if (is.na(program) || !utils::file_test("-x", path) || utils::file_test("-d", path)) return(NULL)
  output <- suppressWarnings(system2(path, shQuote(c(arguments, "--describe")),
                                     stdout = TRUE, stderr = FALSE))
  status <- attr(output, "status")
  if (!is.null(status) && status != 0)
    analysis_error("refused: ", folder, ": ", path, " refuses to describe the run that ",
                   file.path(folder, "log"), " names (", paste(c(arguments, "--describe"), collapse = " "),
                   ": exit status ", status, "), so it is not a run of that program")
  tryCatch(jsonlite::parse_json(paste(output, collapse = "\n")), error = function(e)
    analysis_error("refused: ", folder, ": ", path, " --describe does not give JSON"))
}

# The description of the run in `folder`: its record's, or the built program's for the
# options its log names; refused, naming what is missing, where there is neither.
run_description <- function(folder, record, log, bin) {
  where <- file.path(folder, "run.json")
  if (is.null(record)) {
    # without a log, the run as defined (the missing log refuses the folder in any case)
    program <- program_of_place(folder)
    arguments <- if (is.null(log)) character() else log_options(log$lines)$arguments
    description <- ask_program(bin, program, arguments, folder)
    if (is.null(description))
      analysis_error("refused: ", folder, " has no run.json, and ", bin, " holds no program '",
                     program, "' (named by the folder's place) to describe its run: give --bin, ",
                     "or keep the run's run.json")
  } else {
    description <- record
    where <- file.path(folder, "run.json")
  }
  if (!identical(description$schema, description_schema))
    analysis_error("refused: ", folder, ": ", where, " holds no description of its run of schema ",
                   description_schema, " (it was written by another build of the programs)")
  for (key in c("program", "dimension", "target", "scale", "sizes", "files", "report"))
    if (is.null(description[[key]]))
      analysis_error("refused: ", folder, ": the description in ", where, " lacks '", key, "'")
  description
}

# The kind of experiment a description is of: the plane, or the line with the program's
# own target, standard normal (line) or the two modes (two_mode).
experiment_kind <- function(description) {
  if (identical(description$dimension, 2L)) "plane"
  else if (identical(description$target$defined, "standard-normal")) "line" else "two_mode"
}

# The points of an axis of the description: points - 1 at first + k spacing, then last.
axis_points <- function(axis) {
  c(axis$first + (seq_len(axis$points - 1) - 1) * axis$spacing, axis$last)[seq_len(axis$points)]
}

# The names a run may write, plain or compressed; any other file of a folder is the
# analysis' own, the log or the study's.
result_file_pattern <- "^(gvals|sigvals|xvals|xlist[0-9]+|out|run[.]json)([.]gz)?$"

# Why the folder's files are not the one run its description names: a result file the run
# does not write (left over from another run), a record that disagrees with the log's
# opening lines, or a record of another program than the folder's place and provenance.
description_faults <- function(results) {
  folder <- results$folder
  description <- results$description
  record <- results$run_record
  faults <- character()
  fault <- function(...) faults <<- c(faults, paste0(...))
  present <- list.files(folder, pattern = result_file_pattern)
  for (name in present[!sub("[.]gz$", "", present) %in% unlist(description$files)])
    fault(file.path(folder, name), " is not a file that this run writes (its description's ",
          "files): it is left over from another run")
  if (!is.null(record)) {
    path <- file.path(folder, "run.json")
    place <- program_of_place(folder)
    if (grepl("^seed-[0-9]+$", basename(normalizePath(folder))) ||
        utils::file_test("-x", file.path(program_folder(), place)))
      if (!identical(record$program, place))
        fault(path, " names the program '", record$program, "', not ", place, ", the program of its place")
    provenance <- file.path(folder, "provenance.json")
    if (file.exists(provenance)) {
      named <- read_json_file(provenance, small_file_limit)$program
      if (!is.null(named) && !identical(record$program, named))
        fault(path, " names the program '", record$program, "', ", provenance, " '", named,
              "': they are not of one run")
    }
    if (!is.null(results$log)) {
      logged <- log_options(results$log$lines)
      log_path <- file.path(folder, "log")
      if (!identical(record$scale, logged$scale))
        fault(path, " gives the scale ", record$scale, ", ", log_path, " ", logged$scale,
              ": they are not of one run")
      given <- names(record$overrides)
      same <- setequal(given, names(logged$settings)) &&
        all(vapply(names(logged$settings), function(name)
          identical(as.numeric(record$settings[[name]]$value), as.numeric(logged$settings[[name]])), TRUE))
      if (!same)
        fault(path, " gives the changed settings ", if (length(given)) paste(given, collapse = ", ") else "none",
              ", ", log_path, " ", if (length(logged$settings)) paste0(names(logged$settings), " = ",
              logged$settings, collapse = ", ") else "none", ": they are not of one run")
      own <- identical(record$target$name, record$target$defined)
      named <- if (is.null(logged$target)) NULL else logged$target$name
      agree <- if (is.null(named)) own else identical(named, record$target$name) &&
        setequal(names(logged$target$parameters), names(record$target$parameters)) &&
        all(vapply(names(logged$target$parameters), function(key)
          identical(as.numeric(logged$target$parameters[[key]]), as.numeric(record$target$parameters[[key]])), TRUE))
      label <- function(name, parameters)
        paste0(name, if (length(parameters)) paste0(":", paste0(names(parameters), "=", unlist(parameters), collapse = ",")))
      if (!agree)
        fault(path, " names the target ", label(record$target$name, record$target$parameters), ", ", log_path, " ",
              if (is.null(named)) "the program's own target" else label(named, logged$target$parameters),
              ": they are not of one run")
    }
  }
  faults
}

kind_titles <- c(line = "one-dimensional, standard normal target",
                 two_mode = "one-dimensional, two-mode target (modes at 0 and 10)",
                 plane = "two-dimensional, standard bivariate normal target")

# The kind in words, with the target a run's record names where it is not the program's own.
kind_title <- function(results) {
  if (is.null(results$target) || results$target$default) return(kind_titles[[results$kind]])
  paste0(c("one", "two")[results$dimension], "-dimensional, target ", results$target$label)
}

# Everything the analysis needs from one folder. `progress` is called with one line per
# file; `bin` holds the programs that describe a run whose folder has no run.json.
read_results <- function(folder, progress = function(line) NULL, bin = program_folder()) {
  if (!dir.exists(folder)) analysis_error("no results folder '", folder, "'")
  record <- read_run_record(folder, function(line) NULL)
  # the small files first: a run that did not finish is refused before its result files,
  # which it may have left cut short, are read
  report <- read_report(folder, progress)
  log <- read_log(folder, progress)
  description <- run_description(folder, record, log, bin)
  program <- description$program
  sizes <- description$sizes
  files <- unlist(description$files)
  planar <- identical(description$dimension, 2L)
  # the most values each file may hold: its run's sizes
  bound <- function(entry, vectors = 1) vectors * entry
  grid_values <- if (is.null(description$grid)) NA else description$grid$values
  trajectory <- if ("xvals" %in% files) sizes$iterations else NA
  chain_files <- grep("^xlist[0-9]+$", files, value = TRUE)
  if (length(chain_files) != 5)
    analysis_error("a run of ", length(chain_files), " chains: the analysis reads five")
  read <- function(name, values) {
    path <- result_path(folder, name)
    progress(paste0("reading ", path))
    read_rvector_file(path, values)
  }
  # The states of the chains and of the trajectory are the points a chain stood at, finite
  # whatever the target or scale (a proposal of a non-finite ratio is rejected): a value
  # that is not is a damaged file.
  finite_states <- function(states, path, variable) {
    bad <- which(!is.finite(states))
    if (length(bad))
      analysis_error("cannot read '", path, "': ", variable, " holds ", format(states[bad[1]]),
                     " at state ", bad[1], ", where the program writes finite states only: ",
                     "the file is damaged")
    states
  }
  kind <- experiment_kind(description)
  results <- list(folder = folder, program = program, kind = kind, dimension = if (planar) 2L else 1L,
                  phases = length(description$report$timings), description = description,
                  chain_files = chain_files)
  if (!is.null(description$grid)) {
    results$axes <- lapply(description$grid$axes, axis_points)
    results$grid_source <- description$grid$source
  }
  results$report <- report
  results$log <- log
  # the record read above, named where the small files are
  if (!is.null(record)) progress(paste0("reading ", file.path(folder, "run.json")))
  results$run_record <- record
  refuse(results, c(completion_faults(results), description_faults(results)))
  results$target <- analysis_step("its target's definition", results,
                                  function() run_target(results, description$target))

  if (!identical(grid_values, NA)) {
    gvals <- read("gvals", bound(grid_values))
    results$g <- file_vector(gvals, "gvals", file.path(folder, "gvals"), grid_values)
    sigvals <- read("sigvals", length(results$g))
    results$sigma <- file_vector(sigvals, "sigvals", file.path(folder, "sigvals"),
                                 length(results$g))
  }
  if (!identical(trajectory, NA)) {
    xvals <- read("xvals", bound(trajectory, if (planar) 2 else 1))
    path <- file.path(folder, "xvals")
    states <- function(variable, expected)
      finite_states(file_vector(xvals, variable, path, expected), path, variable)
    if (planar) {
      first <- states("xvals1", trajectory)
      results$trajectory <- cbind(x1 = first, x2 = states("xvals2", length(first)))
    } else {
      results$trajectory <- cbind(x = states("xvals", trajectory))
    }
  }
  chain_length <- sizes$chain_length
  # A chain file that cannot be read is one more fault of the folder: a rerun killed
  # while writing its chains leaves one cut short after others that disagree with the
  # log, and the refusal names them all.
  unreadable <- character()
  chains <- lapply(results$chain_files, function(name) {
    file <- tryCatch(read(name, bound(chain_length, if (planar) 2 else 1)),
                     analysis_error = function(e) {
      unreadable <<- c(unreadable, conditionMessage(e))
      NULL
    })
    if (is.null(file)) return(NULL)
    path <- file.path(folder, name)
    states <- function(variable, expected)
      finite_states(file_vector(file, variable, path, expected), path, variable)
    tryCatch(if (planar) {
      first <- states("xlist1", chain_length)
      chain_length <<- length(first)
      cbind(x1 = first, x2 = states("xlist2", chain_length))
    } else {
      values <- states("xlist", chain_length)
      chain_length <<- length(values)
      cbind(x = values)
    }, analysis_error = function(e) {
      unreadable <<- c(unreadable, conditionMessage(e))
      NULL
    })
  })
  results$chains <- chains
  faults <- agreement_faults(results)
  if (length(unreadable)) {
    if (!length(faults)) analysis_error(paste(unreadable, collapse = "; "))
    refuse(results, c(faults, unreadable))
  }
  refuse(results, faults)
  results
}

# A step of the analysis that computes with the target a run's record names. An error of
# R's own there, not a refusal of the analysis, comes from a target the analysis cannot
# compute: most often one whose parameters, in the programs' ranges, take its arithmetic
# beyond double precision (funnel:sd=1e308, whose second coordinate's sd is exp(sd^2 / 4)).
# The folder is refused, naming the step, the target and such a parameter.
analysis_step <- function(what, results, step) {
  tryCatch(step(), error = function(e) {
    if (inherits(e, "analysis_error")) stop(e)
    target <- results$run_record$target
    parameters <- unlist(target$parameters)
    parameters <- parameters[is.numeric(parameters)]
    extreme <- parameters[!is.finite(parameters) | abs(parameters) > 1e300 |
                            (parameters != 0 & abs(parameters) < 1e-300)]
    analysis_error("refused: ", results$folder, ": ", what, " cannot be computed for ",
                   if (is.null(target)) "its target" else paste0("the target ", target$name),
                   if (length(extreme)) paste0(": its parameter ", names(extreme)[1], "=",
                                               format(extreme[[1]]), " takes the arithmetic ",
                                               "beyond double precision"),
                   " (R stopped with: ", conditionMessage(e), ")")
  })
}

refuse <- function(results, faults) {
  if (length(faults))
    analysis_error("refused: ", results$folder, " is not one complete run: ",
                   paste(faults, collapse = "; "))
}

# The lines of a text as readLines gives them, without the carriage return of a line end.
text_lines <- function(text) {
  if (!nzchar(text)) return(character())
  sub("\r$", "", strsplit(text, "\n", fixed = TRUE)[[1]])
}

# The run report `out`: final beta, the local acceptance estimates and the fifth chain's
# acceptance line (one-dimensional programs only). Absent report: NULL.
read_report <- function(folder, progress) {
  path <- file.path(folder, "out")
  if (!file.exists(path)) return(NULL)
  progress(paste0("reading ", path))
  text <- read_small_file(path, small_file_limit)
  complete <- endsWith(text, "\n")
  lines <- text_lines(text)
  number <- "(-?[0-9.]+)"
  accepted <- regmatches(lines, regexec(
    "^Accepted ([0-9]+) out of ([0-9]+) \\(([0-9.]+)%\\)\\.$", lines))
  accepted <- Filter(length, accepted)
  beta <- Filter(length, regmatches(lines, regexec(paste0("^final beta = ", number, "$"),
                                                   lines)))
  local <- grep("^alpha\\(", lines, value = TRUE)
  list(lines = lines, complete = complete,
       last_chain_acceptance = if (length(accepted)) as.numeric(accepted[[1]][4]) / 100 else NA,
       last_chain_moves = if (length(accepted)) as.numeric(accepted[[1]][2]) else NA,
       final_beta = if (length(beta)) as.numeric(beta[[1]][2]) else NA,
       final_beta_text = if (length(beta)) beta[[1]][2] else NA,
       local_acceptance = local,
       timings = grep("^it takes ", lines, value = TRUE))
}

# The console log `log`: the adaptation run's progress lines (n, X, beta and the accept flag
# at every 100th iteration), its acceptance and final beta (and a covariance scale's final
# factor, the rows of its lower triangle as printed), each chain's acceptance line, and
# whether the run's last line "Done." closes it. Absent log: NULL.
read_log <- function(folder, progress) {
  path <- file.path(folder, "log")
  if (!file.exists(path)) return(NULL)
  progress(paste0("reading ", path))
  lines <- text_lines(read_small_file(path, small_file_limit))
  number <- "(-?[0-9.]+|-?nan|-?inf)"
  chains <- regmatches(lines, regexec(
    "^run the M-H algorithm for ([0-9]+) times, and acceptance rate is \\(([0-9.]+)%\\)\\.$",
    lines))
  chains <- Filter(length, chains)
  adaptation <- Filter(length, regmatches(lines, regexec(
    "^Accepted ([0-9]+) out of ([0-9]+) \\(([0-9.]+)%\\)\\.$", lines)))
  beta <- Filter(length, regmatches(lines, regexec("^final beta = (-?[0-9.]+)$", lines)))
  factor <- Filter(length, regmatches(lines, regexec(
    "^final factor L = ([-0-9. ]+) \\(rows of the lower triangle\\)$", lines)))
  steps <- Filter(length, regmatches(lines, regexec(paste0(
    "^n=([0-9]+),  X=\\(?", number, "(?:,", number, "\\))?,  Y=.*beta=", number,
    ",  accept=([01])$"), lines)))
  field <- function(i) as.numeric(vapply(steps, `[`, "", i))
  filled <- lines[nzchar(lines)]
  target <- Filter(length, regmatches(lines, regexec("^Target: ([^ ]+) [(]", lines)))
  list(lines = lines, target = if (length(target)) target[[1]][2] else NA_character_,
       chain_acceptance = vapply(chains, function(m) as.numeric(m[3]) / 100, numeric(1)),
       chain_lengths = vapply(chains, function(m) as.numeric(m[2]), numeric(1)),
       adaptation_acceptance = if (length(adaptation)) as.numeric(adaptation[[1]][4]) / 100
                               else NA,
       adaptation_iterations = if (length(adaptation)) as.numeric(adaptation[[1]][3]) else NA,
       final_beta = if (length(beta)) as.numeric(beta[[1]][2]) else NA,
       final_beta_text = if (length(beta)) beta[[1]][2] else NA,
       final_factor_text = if (length(factor)) factor[[1]][2] else NA,
       progress = data.frame(n = field(2), x1 = field(3), x2 = field(4), beta = field(5),
                             accept = field(6)),
       done = length(filled) > 0 && filled[length(filled)] == "Done.")
}

# The run record `run.json` that runs may write beside their files, as R values: the
# run's description (run_description), whether the run completed, and what only the run
# knows. Absent record: NULL.
read_run_record <- function(folder, progress) {
  path <- file.path(folder, "run.json")
  if (!file.exists(path)) return(NULL)
  progress(paste0("reading ", path))
  record <- read_json_file(path, small_file_limit)
  if (!is.list(record) || is.null(names(record)))
    analysis_error("cannot read '", path, "': it is not a JSON object, so it is damaged")
  record
}

# How many times a chain moves: the states that differ from the one before. An accepted
# proposal that lands within half a unit of the sixth decimal of its start prints as the
# same state and is not seen; with proposal scales of order one that is about one move in a
# million.
# A NaN state differs from every other.
moves_of <- function(states) {
  states <- as.matrix(states)
  if (nrow(states) < 2) return(0)
  differs <- states[-1, , drop = FALSE] != states[-nrow(states), , drop = FALSE]
  differs[is.na(differs)] <- TRUE
  sum(rowSums(differs) > 0)
}

# Why a folder's files cannot be taken as one complete run, from the evidence they carry;
# an empty vector when every piece agrees. First whether the run finished: its record, its
# log's last line and its report.
completion_faults <- function(results) {
  folder <- results$folder
  log <- results$log
  report <- results$report
  record <- results$run_record
  faults <- character()
  fault <- function(...) faults <<- c(faults, paste0(...))
  if (!is.null(record) && identical(record$complete, FALSE))
    fault(file.path(folder, "run.json"), " says the run did not complete")
  if (is.null(log)) {
    fault("no console log '", file.path(folder, "log"), "', so the run cannot be shown complete")
  } else if (!log$done) {
    fault(file.path(folder, "log"), " does not end with the run's last line \"Done.\"",
          " (the run did not finish, or its console was cut)")
  }
  if (is.null(report)) {
    fault("no run report '", file.path(folder, "out"), "'")
  } else {
    one_dimensional <- results$dimension == 1
    parts <- c(if (one_dimensional) c("the last chain's acceptance" = !is.na(report$last_chain_acceptance),
                                      "the final beta" = !is.na(report$final_beta)),
               "the local acceptance estimates" = length(report$local_acceptance) > 0,
               "the processor time of every phase" = length(report$timings) >= results$phases,
               "a last line that is complete" = report$complete)
    if (!all(parts))
      fault(file.path(folder, "out"), " is cut short: it lacks ",
            paste(names(parts)[!parts], collapse = ", "))
  }
  faults
}

# The smallest proposal scale the chains can have, where the folder shows it: a fixed
# scale as its record names it, else the smallest of the tabulated scale sigvals, else
# (the scales without g) exp(final beta), the tail factor being at least 1; NA where none
# is known.
smallest_scale <- function(results) {
  scale <- results$description$scale
  if (!is.null(scale) && !is.na(scale) && startsWith(scale, "fixed="))
    return(suppressWarnings(as.numeric(sub("^fixed=", "", scale))))
  sigma <- results$sigma[is.finite(results$sigma)]
  if (length(sigma)) return(min(sigma))
  if (!is.null(scale) && !is.na(scale) && scale %in% c("global", "without-g"))
    return(exp(results$log$final_beta))
  NA_real_
}

# The moves of n proposals that six printed decimals may hide: a move shows unless it is
# shorter than 1e-6, and a normal proposal of scale sigma is that short with chance at most
# 2 phi(0) 1e-6 / sigma; the bound on the count is its mean and four of its standard
# deviations. Unknown scale: none hidden.
hidden_moves <- function(n, sigma) {
  if (is.na(sigma)) return(0)
  expected <- n * min(1, 2 * stats::dnorm(0) * 1e-6 / sigma)
  expected + 4 * sqrt(expected)
}

# Whether `moves` printed moves can be the `accepted` moves of n proposals: never more than
# accepted (beyond `tolerance`), and fewer only by what the printed precision hides.
moves_agree <- function(moves, accepted, n, sigma, tolerance) {
  moves <= accepted + tolerance && moves >= accepted - tolerance - hidden_moves(n, sigma)
}

# Then whether the result files are the run that the log and the report describe. Each count
# is compared with a tolerance of two moves beyond the rounding of the printed percentage: a
# chain of another run of the same program differs from the log's line by about
# sqrt(n a (1 - a)), over a hundred moves for the chains of 100000 states. A chain shows
# fewer moves than it made where moves shorter than the sixth decimal are likely (a
# proposal scale far below 1e-6): those it may lack (hidden_moves), never more.
agreement_faults <- function(results) {
  folder <- results$folder
  log <- results$log
  report <- results$report
  faults <- character()
  fault <- function(...) faults <<- c(faults, paste0(...))
  chains <- results$chains
  sigma <- smallest_scale(results)
  if (length(log$chain_acceptance) != length(chains)) {
    fault(file.path(folder, "log"), " holds ", length(log$chain_acceptance),
          " chain acceptance lines, ", length(chains), " expected")
  } else {
    for (k in seq_along(chains)) {
      if (is.null(chains[[k]])) next
      n <- nrow(chains[[k]])
      moves <- moves_of(chains[[k]])
      tolerance <- 2 + n * 0.0005 / 100
      if (log$chain_lengths[k] != n ||
          !moves_agree(moves, n * log$chain_acceptance[k], n, sigma, tolerance))
        fault(file.path(folder, results$chain_files[k]), " moves ", moves, " times in ", n,
              " states (", sprintf("%.3f%%", 100 * moves / n), "); the log's chain ", k,
              " line says ", sprintf("%d", as.integer(log$chain_lengths[k])), " states at ",
              sprintf("%.3f%%", 100 * log$chain_acceptance[k]),
              ": they are not of one run")
    }
  }
  last <- length(chains)
  if (!is.null(report) && !is.na(report$last_chain_acceptance) && last > 0 && !is.null(chains[[last]])) {
    if (!moves_agree(moves_of(chains[[last]]), report$last_chain_moves, nrow(chains[[last]]),
                     sigma, 2))
      fault(file.path(folder, "out"), " says the last chain moved ", report$last_chain_moves,
            " times; ", file.path(folder, results$chain_files[last]), " moves ",
            moves_of(chains[[last]]), " times: they are not of one run")
    if (!is.na(log$final_beta_text) && !is.na(report$final_beta_text) &&
        log$final_beta_text != report$final_beta_text)
      fault(file.path(folder, "out"), " gives final beta ", report$final_beta_text,
            ", the log ", log$final_beta_text, ": they are not of one run")
  }
  trajectory <- results$trajectory
  steps <- log$progress
  if (!is.null(trajectory) && nrow(steps) > 0) {
    inside <- steps$n + 1 <= nrow(trajectory)
    logged <- if (ncol(trajectory) == 2) cbind(steps$x1, steps$x2) else cbind(steps$x1)
    same <- inside & rowSums(trajectory[pmin(steps$n + 1, nrow(trajectory)), , drop = FALSE] ==
                               logged) == ncol(trajectory)
    if (!all(same))
      fault(file.path(folder, "xvals"), " is not the trajectory of the log's progress lines",
            " (first difference at n = ", steps$n[which(!same)[1]], "): they are not of one run")
  }
  faults
}

# The usage of an analysis script is the comment block at its top: the text a user reads
# and the one a maintainer edits are one.
script_usage <- function(script) {
  lines <- readLines(script)
  paste0(sub("^# ?", "", lines[2:(which(!startsWith(lines, "#"))[1] - 1)]), "\n", collapse = "")
}

# Answers -h or --help (the usage) and --version (NAME and the project's version, from
# VERSION in the clone's top folder ROOT) on standard output, wherever they stand; TRUE
# when the command line asked either, so the script ends with status 0.
answered_question <- function(arguments, name, usage, root) {
  if (any(arguments %in% c("-h", "--help"))) {
    cat(usage)
    return(TRUE)
  }
  if ("--version" %in% arguments) {
    cat(name, " ", readLines(file.path(root, "VERSION"), n = 1L), "\n", sep = "")
    return(TRUE)
  }
  FALSE
}
