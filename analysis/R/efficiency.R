# Efficiency of a run's production chains, for comparing the scale variants of one seed.
#
#   Rscript analysis/R/efficiency.R FOLDER...
#
# prints one row per folder and coordinate: the bulk and tail effective sample sizes
# (posterior's ess_bulk and ess_tail over the chains) per 1000 retained draws and per
# second of the chains' processor time, the mean squared jump distance, the mean
# acceptance of the chains and the adaptation's processor seconds. Each chain's first
# tenth is dropped as warm-up, as in the diagnostics. In a session:
# source("analysis/R/files.R"); source("analysis/R/efficiency.R"); efficiency_table(folders).

# The run's program and scale from its record run.json (NA without one).
run_label <- function(folder) {
  path <- file.path(folder, "run.json")
  if (!file.exists(path)) return(c(program = NA_character_, scale = NA_character_))
  text <- paste(readLines(path, warn = FALSE), collapse = "\n")
  field <- function(name) {
    found <- regmatches(text, regexec(paste0('"', name, '": "([^"]*)"'), text))[[1]]
    if (length(found) == 2) found[2] else NA_character_
  }
  c(program = field("program"), scale = field("scale"))
}

# The processor seconds of the report's lines matching `pattern`, summed.
report_seconds <- function(folder, pattern) {
  lines <- readLines(file.path(folder, "out"), warn = FALSE)
  matched <- regmatches(lines, regexec(paste0("^it takes ([0-9.]+) seconds to ", pattern), lines))
  sum(vapply(Filter(length, matched), function(m) as.numeric(m[2]), 0))
}

# The chains' acceptance rates from the console log.
log_acceptance <- function(folder) {
  lines <- readLines(file.path(folder, "log"), warn = FALSE)
  matched <- regmatches(lines, regexec("acceptance rate is \\(([0-9.]+)%\\)", lines))
  vapply(Filter(length, matched), function(m) as.numeric(m[2]) / 100, 0)
}

# The chains of a folder, each a matrix of states (rows) by coordinates, warm-up dropped.
retained_chains <- function(folder) {
  chains <- unique(sub("[.]gz$", "", list.files(folder, pattern = "^xlist[0-9]+([.]gz)?$")))
  paths <- vapply(sort(chains), result_path, "", folder = folder)
  if (length(paths) < 2) analysis_error("'", folder, "' holds fewer than two chain files")
  lapply(paths, function(path) {
    vectors <- read_rvector_file(path)$vectors
    states <- if (is.null(vectors$xlist)) cbind(x1 = vectors$xlist1, x2 = vectors$xlist2) else cbind(x = vectors$xlist)
    states[-seq_len(floor(nrow(states) / 10)), , drop = FALSE]
  })
}

efficiency_rows <- function(folder) {
  chains <- retained_chains(folder)
  label <- run_label(folder)
  seconds <- report_seconds(folder, "generate the .* Markov Chain")
  draws <- sum(vapply(chains, nrow, 0L))
  jumps <- unlist(lapply(chains, function(states) rowSums(diff(states)^2)))
  rows <- lapply(colnames(chains[[1]]), function(coordinate) {
    values <- do.call(cbind, lapply(chains, function(states) states[, coordinate]))
    bulk <- posterior::ess_bulk(values)
    tail <- posterior::ess_tail(values)
    data.frame(program = label[["program"]], scale = label[["scale"]], coordinate = coordinate,
               draws = draws, ess_bulk = bulk, ess_tail = tail,
               bulk_per_1000 = 1000 * bulk / draws, tail_per_1000 = 1000 * tail / draws,
               bulk_per_second = bulk / seconds, tail_per_second = tail / seconds,
               chain_seconds = seconds, msjd = mean(jumps), acceptance = mean(log_acceptance(folder)),
               adaptation_seconds = report_seconds(folder, "run the adaptation algorithm"),
               folder = folder)
  })
  do.call(rbind, rows)
}

efficiency_table <- function(folders) do.call(rbind, lapply(folders, efficiency_rows))

# The table as Markdown, the figures rounded for reading.
efficiency_markdown <- function(table) {
  shown <- data.frame(
    program = table$program, scale = table$scale, coordinate = table$coordinate,
    `bulk ESS / 1000` = sprintf("%.1f", table$bulk_per_1000),
    `tail ESS / 1000` = sprintf("%.1f", table$tail_per_1000),
    `bulk ESS / s` = sprintf("%.0f", table$bulk_per_second),
    `tail ESS / s` = sprintf("%.0f", table$tail_per_second),
    `chains (s)` = sprintf("%.2f", table$chain_seconds),
    MSJD = sprintf("%.3f", table$msjd), acceptance = sprintf("%.3f", table$acceptance),
    `adaptation (s)` = sprintf("%.2f", table$adaptation_seconds), check.names = FALSE)
  header <- paste0("| ", paste(names(shown), collapse = " | "), " |")
  rule <- paste0("|", paste(ifelse(seq_along(shown) <= 3, "---", "---:"), collapse = "|"), "|")
  body <- apply(shown, 1, function(row) paste0("| ", paste(row, collapse = " | "), " |"))
  c(header, rule, body)
}

if (sys.nframe() == 0L) {
  folders <- commandArgs(trailingOnly = TRUE)
  if (length(folders) == 0) {
    cat("usage: Rscript analysis/R/efficiency.R FOLDER...\n", file = stderr())
    quit(status = 2, save = "no")
  }
  script <- sub("^--file=", "", grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)[1])
  source(file.path(dirname(normalizePath(script)), "files.R"))
  writeLines(efficiency_markdown(efficiency_table(folders)))
}
