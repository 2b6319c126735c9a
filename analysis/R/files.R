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
# 810000 values as R takes seconds; this takes a fraction of one and gives the same doubles
# (both read the decimal strings with R's own conversion). Anything else, a damaged file
# included, gives NULL, and the file is parsed as R.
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
    pieces <- strsplit(substr(text, header_ends[i], close - 1), ",\n", fixed = TRUE)[[1]]
    values <- suppressWarnings(as.numeric(pieces))
    if (length(values) == 0 || anyNA(values[!is.nan(values)])) return(NULL)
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

# The eleven programs: the kind of experiment and the sizes that define it.
#   line      one-dimensional, standard normal target
#   two_mode  one-dimensional, the two-mode target of ex2-change3 (no xvals)
#   plane     two-dimensional, standard bivariate normal target
#   phases    the processor-time lines of the run report: adaptation, the scale (one line,
#             or two where the planar chains sample a table), five chains, local acceptance
program_definitions <- local({
  line <- list(kind = "line", grid_values = 10001, trajectory = 10000, chain = 100000,
               phases = 8)
  two_mode <- list(kind = "two_mode", grid_values = 10001, trajectory = NA, chain = 10000,
                   phases = 8)
  plane <- list(kind = "plane", grid_values = 810000, trajectory = 10000, chain = 100000,
                phases = 9)
  plane_no_grid <- modifyList(plane, list(grid_values = NA))
  list(
    "norm1d-kernel3-14" = line, "ex1-kernel1" = line, "ex2-change3" = two_mode,
    "ex4-kernel2-c2" = plane, "ex4-c3" = plane, "ex4-c1" = plane, "ex4-kernel2-1" = plane,
    "ex4-kernel4-2" = plane_no_grid, "ex4-kernel2-c3" = plane_no_grid,
    "ex4-base" = modifyList(plane, list(phases = 8)), "ex4-run4" = plane)
})

chain_files <- paste0("xlist", 1:5)

# The definition of a run with the record's scale and settings: a scale other than the
# learned one writes no gvals or sigvals and samples with no table (in the plane its report
# then has ex4-base's timing lines), a fixed scale no xvals either; changed settings leave
# the sizes to the files themselves.
variant_definition <- function(definition, record) {
  if (!is.na(record$scale) && record$scale != "learned") {
    definition$grid_values <- NA
    if (startsWith(record$scale, "fixed")) definition$trajectory <- NA
    if (definition$kind == "plane") definition$phases <- 8
  }
  if (isTRUE(record$overridden)) {
    for (entry in c("grid_values", "trajectory", "chain"))
      if (!identical(definition[[entry]], NA)) definition[entry] <- list(NULL)
    if (!is.na(record$chains) && record$chains != 5)
      analysis_error("a run of ", record$chains, " chains: the analysis reads five")
  }
  definition
}

# The kind of a folder whose name is no program's, from what it holds: two vectors per
# chain file mean the plane; in one dimension, a trajectory file means the standard normal
# target and its absence, with the plotting command that ends gvals, the two-mode target.
# `values` bounds the chain file read (read_rvector_file).
infer_definition <- function(folder, values) {
  first_chain <- result_path(folder, "xlist1")
  if (!file.exists(first_chain)) analysis_error("missing file '", first_chain, "'")
  first <- read_rvector_file(first_chain, values)
  gvals <- result_path(folder, "gvals")
  has_grid <- file.exists(gvals)
  if (!is.null(first$vectors$xlist1))
    return(list(kind = "plane", grid_values = if (has_grid) NULL else NA,
                trajectory = NULL, chain = NULL, phases = 8))
  if (!file.exists(result_path(folder, "xvals"))) {
    if (!has_grid) analysis_error("missing file '", file.path(folder, "xvals"), "'")
    if (length(read_rvector_file(gvals)$commands) == 0)
      analysis_error("missing file '", file.path(folder, "xvals"), "'")
    return(list(kind = "two_mode", grid_values = NULL, trajectory = NA, chain = NULL,
                phases = 8))
  }
  list(kind = "line", grid_values = NULL, trajectory = NULL, chain = NULL, phases = 8)
}

kind_titles <- c(line = "one-dimensional, standard normal target",
                 two_mode = "one-dimensional, two-mode target (modes at 0 and 10)",
                 plane = "two-dimensional, standard bivariate normal target")

# The kind in words, with the target a run's record names where it is not the program's own.
kind_title <- function(results) {
  if (is.null(results$target) || results$target$default) return(kind_titles[[results$kind]])
  paste0(c("one", "two")[results$dimension], "-dimensional, target ", results$target$label)
}

# Everything the analysis needs from one folder. `progress` is called with one line per file.
read_results <- function(folder, progress = function(line) NULL) {
  if (!dir.exists(folder)) analysis_error("no results folder '", folder, "'")
  # The program is the folder's name (results/NAME), else the one its run record names (a
  # study's PROGRAM/VARIANT/seed-N); a folder of neither is judged by what it holds.
  record <- read_run_record(folder, function(line) NULL)
  program <- basename(normalizePath(folder))
  if (is.null(program_definitions[[program]]) && !is.null(record) && !is.na(record$program) &&
      !is.null(program_definitions[[record$program]]))
    program <- record$program
  # the small files first: a run that did not finish is refused before its result files,
  # which it may have left cut short, are read
  report <- read_report(folder, progress)
  log <- read_log(folder, progress)
  # the most values each file may hold: its run's sizes where known, else those its log
  # gives (the adaptation's iterations, each chain's states), else the programs' largest
  bound <- function(entry, vectors = 1, logged = NA)
    if (!is.null(entry) && !is.na(entry)) vectors * entry
    else if (isTRUE(is.finite(logged))) vectors * logged
    else largest_file_values
  definition <- program_definitions[[program]]
  known <- !is.null(definition)
  if (!known) definition <- infer_definition(folder, bound(NA, 2, max(log$chain_lengths, -Inf)))
  # A run with another scale or other settings says so in its run record, and writes the
  # files of its variant (README: what a run writes).
  if (!is.null(record)) definition <- variant_definition(definition, record)
  size <- function(entry) if (is.null(entry) || is.na(entry)) NULL else entry
  planar <- definition$kind == "plane"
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
  results <- list(folder = folder, program = program, known_program = known,
                  kind = definition$kind, dimension = if (planar) 2L else 1L,
                  phases = definition$phases)
  results$report <- report
  results$log <- log
  # the record read above, named where the small files are
  if (!is.null(record)) progress(paste0("reading ", file.path(folder, "run.json")))
  results$run_record <- record
  refuse(results, completion_faults(results))
  results$target <- analysis_step("its target's definition", results, function() run_target(results))

  if (!identical(definition$grid_values, NA)) {
    gvals <- read("gvals", bound(definition$grid_values))
    results$g <- file_vector(gvals, "gvals", file.path(folder, "gvals"),
                             size(definition$grid_values))
    results$grid_commands <- gvals$commands
    side <- round(sqrt(length(results$g)))
    if (planar && (side < 2 || side * side != length(results$g)))
      analysis_error("'", file.path(folder, "gvals"), "' holds ", length(results$g),
                     " values, not a square grid")
    sigvals <- read("sigvals", length(results$g))
    results$sigma <- file_vector(sigvals, "sigvals", file.path(folder, "sigvals"),
                                 length(results$g))
  }
  if (!identical(definition$trajectory, NA)) {
    xvals <- read("xvals", bound(definition$trajectory, if (planar) 2 else 1,
                                 results$log$adaptation_iterations))
    path <- file.path(folder, "xvals")
    states <- function(variable, expected)
      finite_states(file_vector(xvals, variable, path, expected), path, variable)
    if (planar) {
      first <- states("xvals1", size(definition$trajectory))
      results$trajectory <- cbind(x1 = first, x2 = states("xvals2", length(first)))
    } else {
      results$trajectory <- cbind(x = states("xvals", size(definition$trajectory)))
    }
  }
  chain_length <- size(definition$chain)
  # A chain file that cannot be read is one more fault of the folder: a rerun killed
  # while writing its chains leaves one cut short after others that disagree with the
  # log, and the refusal names them all.
  unreadable <- character()
  chains <- lapply(chain_files, function(name) {
    file <- tryCatch(read(name, bound(chain_length, if (planar) 2 else 1,
                                      max(results$log$chain_lengths, -Inf))),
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
# at every 100th iteration), its acceptance and final beta, each chain's acceptance line, and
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
  steps <- Filter(length, regmatches(lines, regexec(paste0(
    "^n=([0-9]+),  X=\\(?", number, "(?:,", number, "\\))?,  Y=.*beta=", number,
    ",  accept=([01])$"), lines)))
  field <- function(i) as.numeric(vapply(steps, `[`, "", i))
  filled <- lines[nzchar(lines)]
  target <- Filter(length, regmatches(lines, regexec("^Target: ([^ ]+) [(]", lines)))
  list(target = if (length(target)) target[[1]][2] else NA_character_,
       chain_acceptance = vapply(chains, function(m) as.numeric(m[3]) / 100, numeric(1)),
       chain_lengths = vapply(chains, function(m) as.numeric(m[2]), numeric(1)),
       adaptation_acceptance = if (length(adaptation)) as.numeric(adaptation[[1]][4]) / 100
                               else NA,
       adaptation_iterations = if (length(adaptation)) as.numeric(adaptation[[1]][3]) else NA,
       final_beta = if (length(beta)) as.numeric(beta[[1]][2]) else NA,
       final_beta_text = if (length(beta)) beta[[1]][2] else NA,
       progress = data.frame(n = field(2), x1 = field(3), x2 = field(4), beta = field(5),
                             accept = field(6)),
       done = length(filled) > 0 && filled[length(filled)] == "Done.")
}

# A JSON text as R values: objects as named lists, arrays as lists, strings, numbers,
# true and false as logicals and null as NA. NULL when the text is not one JSON value.
parse_json <- function(text) {
  pattern <- paste0('"(?:[^"\\\\]|\\\\.)*"|-?(?:0|[1-9][0-9]*)(?:[.][0-9]+)?(?:[eE][-+]?[0-9]+)?',
                    '|true|false|null|[][{}:,]')
  tokens <- regmatches(text, gregexpr(pattern, text, perl = TRUE))[[1]]
  if (!length(tokens) || grepl("[^[:space:]]", gsub(pattern, "", text, perl = TRUE)))
    return(NULL)
  at <- 1L
  take <- function() {
    if (at > length(tokens)) stop("the text ends inside a value")
    at <<- at + 1L
    tokens[at - 1L]
  }
  # an escaped backslash is held as \001, which no JSON string holds unescaped, while the
  # other escapes are replaced
  string <- function(token) {
    body <- gsub("\\\\", "\001", substr(token, 2, nchar(token) - 1), fixed = TRUE)
    escapes <- c('\\"' = '"', "\\/" = "/", "\\b" = "\b", "\\f" = "\f", "\\n" = "\n",
                 "\\r" = "\r", "\\t" = "\t")
    for (escape in names(escapes)) body <- gsub(escape, escapes[[escape]], body, fixed = TRUE)
    for (code in unique(regmatches(body, gregexpr("\\\\u[0-9A-Fa-f]{4}", body))[[1]]))
      body <- gsub(code, intToUtf8(strtoi(substring(code, 3), 16L)), body, fixed = TRUE)
    gsub("\001", "\\", body, fixed = TRUE)
  }
  members <- function(closing, read) {
    result <- list()
    if (at <= length(tokens) && tokens[at] == closing) {
      at <<- at + 1L
      return(result)
    }
    repeat {
      result <- read(result)
      separator <- take()
      if (separator == closing) return(result)
      if (separator != ",") stop("a value where ',' or '", closing, "' belongs")
    }
  }
  value <- function() {
    token <- take()
    if (token == "{") return(members("}", function(result) {
      key <- take()
      if (!startsWith(key, '"') || take() != ":") stop("an object member without its key")
      result[string(key)] <- list(value())
      result
    }))
    if (token == "[") return(members("]", function(result) c(result, list(value()))))
    if (startsWith(token, '"')) return(string(token))
    switch(token, true = TRUE, false = FALSE, null = NA,
           "{" = , "}" = , "]" = , ":" = , "," = stop("'", token, "' where a value belongs"),
           as.numeric(token))
  }
  parsed <- tryCatch({
    result <- value()
    if (at <= length(tokens)) stop("more after the value")
    result
  }, error = function(e) NULL)
  parsed
}

# The run record `run.json` that runs may write beside their files: its program and whether
# it says the run completed. Absent record: NULL.
read_run_record <- function(folder, progress) {
  path <- file.path(folder, "run.json")
  if (!file.exists(path)) return(NULL)
  progress(paste0("reading ", path))
  # read as JSON whole first: a record that is not JSON is damaged
  text <- read_small_file(path, small_file_limit)
  read_json_file(path, small_file_limit)
  value <- function(pattern) {
    match <- regmatches(text, regexec(pattern, text))[[1]]
    if (length(match)) match[2] else NA_character_
  }
  # the target, where the record names one: {"name", "parameters", "coordinates"}
  target <- NULL
  if (grepl('"target"[[:space:]]*:', text)) {
    parsed <- parse_json(text)
    if (!is.list(parsed) || !is.list(parsed$target) || !is.character(parsed$target$name))
      analysis_error("cannot read '", path, "': it is not JSON with a target object that ",
                     "names the target")
    target <- parsed$target
  }
  list(program = value('"program"[[:space:]]*:[[:space:]]*"([^"]*)"'),
       complete = value('"complete"[[:space:]]*:[[:space:]]*(true|false)'),
       scale = value('"scale"[[:space:]]*:[[:space:]]*"([^"]*)"'),
       chains = suppressWarnings(as.integer(value('"chains"[[:space:]]*:[[:space:]]*([0-9]+)'))),
       overridden = grepl('"overrides"[[:space:]]*:[[:space:]]*[{][[:space:]]*"', text),
       target = target)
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
  if (!is.null(record)) {
    if (identical(record$complete, "false"))
      fault(file.path(folder, "run.json"), " says the run did not complete")
    if (results$known_program && !is.na(record$program) && record$program != results$program)
      fault(file.path(folder, "run.json"), " names the program '", record$program,
            "', not ", results$program)
  }
  # A run of another target than the program's own names it in the first line of its
  # console ("Target: student-t (df = 3; ...)"); its record names the target in any case.
  if (!is.null(record$target) && !is.null(log)) {
    own <- record$target$name %in% default_target_names
    if (if (is.na(log$target)) !own else log$target != record$target$name)
      fault(file.path(folder, "run.json"), " names the target ", record$target$name, ", ",
            file.path(folder, "log"), " ", if (is.na(log$target)) "the program's own target"
            else log$target, ": they are not of one run")
  }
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
  scale <- results$run_record$scale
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
        fault(file.path(folder, chain_files[k]), " moves ", moves, " times in ", n,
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
            " times; ", file.path(folder, chain_files[last]), " moves ",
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
