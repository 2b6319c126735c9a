# The report's tables read back: a study of norm1d-kernel3-14 with every scale variant and
# a target beside its own, two seeds, run by tools/run-study; then every cell of each
# program's table in report.html, found by its row's variant and its column's figure name,
# against summary.csv's row of that program, target, variant and figure. A figure that a
# variant has no value of (a fixed scale has no adaptation run, so no final beta) is a dash
# with a footnote, never another figure's value.
#
#   Rscript tests/study/report-tables.R BIN
#
# Prints one line per failed check and "N passed, N failed"; exit status 1 on a failure.

here <- dirname(normalizePath(sub("^--file=", "",
                                  grep("^--file=", commandArgs(FALSE), value = TRUE)[1])))
root <- normalizePath(file.path(here, "..", ".."))
bin <- commandArgs(TRUE)[1]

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

work <- tempfile("report-tables-", tmpdir = Sys.getenv("TMPDIR", "/tmp"))
dir.create(work)
results <- file.path(work, "results")
study <- file.path(work, "tables.yaml")
writeLines(c(
  "study: tables",
  paste0("results: ", results),
  "programs: [norm1d-kernel3-14]",
  "seeds: {from: 1, to: 2}",
  "targets:",
  "  own: {options: []}",
  "  student-t: {options: [--target, student-t], programs: line}",
  "variants:",
  "  learned: []",
  "  without-g: [--scale, without-g]",
  "  global: [--scale, global]",
  "  fixed: [--scale, fixed]",
  "resources:",
  "  default: {threads: 1, mem_mb: 500, runtime: 5, batch: 4}"), study)
status <- system2(file.path(root, "tools", "run-study"),
                  c(shQuote(study), "--bin", shQuote(bin), "--cores", "4"),
                  stdout = file.path(work, "run-study.out"), stderr = file.path(work, "run-study.out"))
check("the study runs, with its report", status == 0 && file.exists(file.path(results, "report.html")))
if (status != 0) cat(tail(readLines(file.path(work, "run-study.out")), 5), sep = "\n")

summary <- read.csv(file.path(results, "summary.csv"), stringsAsFactors = FALSE)
page <- paste(readLines(file.path(results, "report.html"), warn = FALSE), collapse = "\n")
text_of <- function(html) {
  text <- gsub("<[^>]+>", "", html)
  for (entity in names(c("&amp;" = "&", "&lt;" = "<", "&gt;" = ">", "&quot;" = "\"")))
    text <- gsub(entity, c("&amp;" = "&", "&lt;" = "<", "&gt;" = ">", "&quot;" = "\"")[[entity]],
                 text, fixed = TRUE)
  trimws(text)
}
cells_of <- function(row, tag)
  text_of(regmatches(row, gregexpr(paste0("(?s)<", tag, "[^>]*>.*?</", tag, ">"), row, perl = TRUE))[[1]])
# The first table after the element of `id`: its header and its rows, as text.
table_after <- function(id) {
  rest <- strsplit(page, paste0("id=\"", id, "\""), fixed = TRUE)[[1]]
  if (length(rest) < 2) return(NULL)
  table <- strsplit(strsplit(rest[2], "<table", fixed = TRUE)[[1]][2], "</table>", fixed = TRUE)[[1]][1]
  if (is.na(table)) return(NULL)
  rows <- regmatches(table, gregexpr("(?s)<tr.*?</tr>", table, perl = TRUE))[[1]]
  list(header = cells_of(rows[1], "th"), rows = lapply(rows[-1], cells_of, tag = "td"))
}
# the tables' headings and number formats
source(file.path(root, "analysis", "study", "runs.R"))
# how far a printed value may lie from summary.csv's (15 digits may round the other way at
# a half): half a unit of its last printed place
close_as_printed <- function(printed, expected, figure) {
  format <- table_figures$format[match(figure, table_figures$figure)]
  digits <- as.integer(substring(format, 4))
  unit <- if (startsWith(format, "dec")) rep(10^-digits, length(expected))
          else 10^(floor(log10(pmax(abs(expected), 1e-300))) - digits + 1)
  length(printed) == length(expected) && all(abs(printed - expected) <= 0.5001 * unit)
}
units <- unique(paste0(summary$program, ", target ", summary$target))
check("the study has a unit per target", length(units) == 2)
figures_seen <- 0
dashes <- 0
for (unit in units) {
  table <- table_after(paste0("program-", gsub("[^A-Za-z0-9-]+", "-", unit)))
  check(paste0(unit, ": a table"), !is.null(table) && length(table$rows) == 4)
  if (is.null(table)) next
  for (row in table$rows) {
    variant <- row[1]
    check(paste0(unit, ", ", variant, ": a cell under every column"),
          length(row) == length(table$header))
    for (k in seq_along(table$header)[-(1:2)]) {
      figure <- table_figures$figure[match(table$header[k], table_figures$heading)]
      check(paste0(unit, ": the heading '", table$header[k], "' names a figure"), !is.na(figure))
      expected <- summary[paste0(summary$program, ", target ", summary$target) == unit &
                            summary$variant == variant & summary$figure == figure, ]
      cell <- row[k]
      label <- paste0(unit, ", ", variant, ", ", figure)
      if (!nrow(expected) || expected$runs == 0) {
        dashes <- dashes + 1
        check(paste0(label, ": no value, a dash with its footnote"), grepl("^\u2013 ?[0-9]+$", cell))
        next
      }
      figures_seen <- figures_seen + 1
      values <- suppressWarnings(as.numeric(strsplit(gsub("[][,]", " ", cell), " +")[[1]]))
      same <- close_as_printed(values, c(expected$median, expected$q05, expected$q95), figure)
      check(paste0(label, ": summary.csv's median [5%, 95%]"), same)
      if (!same) cat("  cell '", cell, "', summary ", expected$median, " [", expected$q05, ", ",
                     expected$q95, "]\n", sep = "")
    }
  }
}
check("every variant's figures compared, the fixed scale's missing ones as dashes",
      figures_seen >= 50 && dashes >= 2)
# the footnotes say why a figure is missing
check("a footnote: no adaptation run with a fixed scale",
      grepl("no adaptation run: fixed scale", page, fixed = TRUE))

if (failed == 0) unlink(work, recursive = TRUE) else cat("kept: ", work, "\n", sep = "")
cat(passed, " passed, ", failed, " failed\n", sep = "")
quit(status = if (failed > 0) 1 else 0, save = "no")
