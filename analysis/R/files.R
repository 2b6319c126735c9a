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

# Only what a written value can contain: c(), numbers, a leading minus, and the C library's
# spellings of non-finite values, nan and inf.
value_environment <- list2env(list(c = base::c, `-` = base::`-`, nan = NaN, inf = Inf),
                              parent = emptyenv())

plotting_functions <- c("plot", "hist", "lines", "points", "image", "contour")

# Reads one R-vector file. The result is a list with `vectors` (named list of doubles, in
# file order) and `commands` (the captured top-level calls, as calls).
read_rvector_file <- function(path) {
  name <- basename(path)
  if (!file.exists(path)) analysis_error("missing file '", path, "'")
  expressions <- tryCatch(
    parse(file = path, keep.source = FALSE),
    error = function(e) analysis_error(
      "cannot read '", path, "': it is not complete R, the file is truncated or damaged (",
      sub("\n.*", "", conditionMessage(e)), ")"))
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
program_definitions <- local({
  line <- list(kind = "line", grid_values = 10001, trajectory = 10000, chain = 100000)
  two_mode <- list(kind = "two_mode", grid_values = 10001, trajectory = NA, chain = 10000)
  plane <- list(kind = "plane", grid_values = 810000, trajectory = 10000, chain = 100000)
  plane_no_grid <- modifyList(plane, list(grid_values = NA))
  list(
    "norm1d-kernel3-14" = line, "ex1-kernel1" = line, "ex2-change3" = two_mode,
    "ex4-kernel2-c2" = plane, "ex4-c3" = plane, "ex4-c1" = plane, "ex4-kernel2-1" = plane,
    "ex4-kernel4-2" = plane_no_grid, "ex4-kernel2-c3" = plane_no_grid, "ex4-base" = plane,
    "ex4-run4" = plane)
})

chain_files <- paste0("xlist", 1:5)

# The kind of a folder whose name is no program's, from what it holds: two vectors per
# chain file mean the plane; in one dimension, a trajectory file means the standard normal
# target and its absence, with the plotting command that ends gvals, the two-mode target.
infer_definition <- function(folder) {
  first_chain <- file.path(folder, "xlist1")
  if (!file.exists(first_chain)) analysis_error("missing file '", first_chain, "'")
  first <- read_rvector_file(first_chain)
  has_grid <- file.exists(file.path(folder, "gvals"))
  if (!is.null(first$vectors$xlist1))
    return(list(kind = "plane", grid_values = if (has_grid) NULL else NA,
                trajectory = NULL, chain = NULL))
  if (!file.exists(file.path(folder, "xvals"))) {
    gvals <- file.path(folder, "gvals")
    if (!has_grid) analysis_error("missing file '", file.path(folder, "xvals"), "'")
    if (length(read_rvector_file(gvals)$commands) == 0)
      analysis_error("missing file '", file.path(folder, "xvals"), "'")
    return(list(kind = "two_mode", grid_values = NULL, trajectory = NA, chain = NULL))
  }
  list(kind = "line", grid_values = NULL, trajectory = NULL, chain = NULL)
}

kind_titles <- c(line = "one-dimensional, standard normal target",
                 two_mode = "one-dimensional, two-mode target (modes at 0 and 10)",
                 plane = "two-dimensional, standard bivariate normal target")

# Everything the analysis needs from one folder. `progress` is called with one line per file.
read_results <- function(folder, progress = function(line) NULL) {
  if (!dir.exists(folder)) analysis_error("no results folder '", folder, "'")
  program <- basename(normalizePath(folder))
  definition <- program_definitions[[program]]
  known <- !is.null(definition)
  if (!known) definition <- infer_definition(folder)
  size <- function(entry) if (is.null(entry) || is.na(entry)) NULL else entry
  read <- function(name) {
    path <- file.path(folder, name)
    progress(paste0("reading ", path))
    read_rvector_file(path)
  }
  planar <- definition$kind == "plane"
  results <- list(folder = folder, program = program, known_program = known,
                  kind = definition$kind, dimension = if (planar) 2L else 1L)

  if (!identical(definition$grid_values, NA)) {
    gvals <- read("gvals")
    results$g <- file_vector(gvals, "gvals", file.path(folder, "gvals"),
                             size(definition$grid_values))
    results$grid_commands <- gvals$commands
    side <- round(sqrt(length(results$g)))
    if (planar && (side < 2 || side * side != length(results$g)))
      analysis_error("'", file.path(folder, "gvals"), "' holds ", length(results$g),
                     " values, not a square grid")
    sigvals <- read("sigvals")
    results$sigma <- file_vector(sigvals, "sigvals", file.path(folder, "sigvals"),
                                 length(results$g))
  }
  if (!identical(definition$trajectory, NA)) {
    xvals <- read("xvals")
    path <- file.path(folder, "xvals")
    if (planar) {
      first <- file_vector(xvals, "xvals1", path, size(definition$trajectory))
      results$trajectory <- cbind(x1 = first,
                                  x2 = file_vector(xvals, "xvals2", path, length(first)))
    } else {
      results$trajectory <- cbind(x = file_vector(xvals, "xvals", path,
                                                  size(definition$trajectory)))
    }
  }
  chain_length <- size(definition$chain)
  chains <- lapply(chain_files, function(name) {
    file <- read(name)
    path <- file.path(folder, name)
    if (planar) {
      first <- file_vector(file, "xlist1", path, chain_length)
      chain_length <<- length(first)
      cbind(x1 = first, x2 = file_vector(file, "xlist2", path, chain_length))
    } else {
      values <- file_vector(file, "xlist", path, chain_length)
      chain_length <<- length(values)
      cbind(x = values)
    }
  })
  results$chains <- chains
  results$report <- read_report(folder, progress)
  results$log <- read_log(folder, progress)
  results
}

# The run report `out`: final beta, the local acceptance estimates and the fifth chain's
# acceptance line (one-dimensional programs only). Absent report: NULL.
read_report <- function(folder, progress) {
  path <- file.path(folder, "out")
  if (!file.exists(path)) return(NULL)
  progress(paste0("reading ", path))
  lines <- sub("\r$", "", readLines(path, warn = FALSE))
  number <- "(-?[0-9.]+)"
  accepted <- regmatches(lines, regexec(
    "^Accepted ([0-9]+) out of ([0-9]+) \\(([0-9.]+)%\\)\\.$", lines))
  accepted <- Filter(length, accepted)
  beta <- Filter(length, regmatches(lines, regexec(paste0("^final beta = ", number, "$"),
                                                   lines)))
  local <- grep("^alpha\\(", lines, value = TRUE)
  list(lines = lines,
       last_chain_acceptance = if (length(accepted)) as.numeric(accepted[[1]][4]) / 100 else NA,
       final_beta = if (length(beta)) as.numeric(beta[[1]][2]) else NA,
       local_acceptance = local,
       timings = grep("^it takes ", lines, value = TRUE))
}

# The console log `log`: the adaptation run's acceptance and each chain's acceptance line.
read_log <- function(folder, progress) {
  path <- file.path(folder, "log")
  if (!file.exists(path)) return(NULL)
  progress(paste0("reading ", path))
  lines <- sub("\r$", "", readLines(path, warn = FALSE))
  chains <- regmatches(lines, regexec(
    "^run the M-H algorithm for [0-9]+ times, and acceptance rate is \\(([0-9.]+)%\\)\\.$",
    lines))
  chains <- vapply(Filter(length, chains), function(m) as.numeric(m[2]) / 100, numeric(1))
  adaptation <- Filter(length, regmatches(lines, regexec(
    "^Accepted ([0-9]+) out of ([0-9]+) \\(([0-9.]+)%\\)\\.$", lines)))
  beta <- Filter(length, regmatches(lines, regexec("^final beta = (-?[0-9.]+)$", lines)))
  list(chain_acceptance = chains,
       adaptation_acceptance = if (length(adaptation)) as.numeric(adaptation[[1]][4]) / 100
                               else NA,
       final_beta = if (length(beta)) as.numeric(beta[[1]][2]) else NA)
}
