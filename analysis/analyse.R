#!/usr/bin/env Rscript
# Analyses results folders of the research programs.
#
#   Rscript analysis/analyse.R FOLDER...
#
# For each folder: reads its result files, writes PNG plots, overview.png, diagnostics.csv
# and diagnostics.txt into it, and prints one line per file read or written. A missing or
# damaged file stops the analysis of that folder with a message naming the file; the exit
# status is 1 when any folder failed.

script_directory <- local({
  argument <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  dirname(normalizePath(sub("^--file=", "", argument[1])))
})
for (file in c("files.R", "targets.R", "diagnostics.R", "plots.R"))
  source(file.path(script_directory, "R", file))

analyse_folder <- function(folder) {
  progress <- function(line) cat(line, "\n", sep = "")
  results <- read_results(folder, progress)
  progress(paste0("kind of ", folder, ": ", kind_titles[[results$kind]]))
  table <- diagnostics_table(results)
  text <- diagnostics_text(results, table)
  csv <- file.path(folder, "diagnostics.csv")
  progress(paste0("writing ", csv))
  write_diagnostics_csv(table, csv)
  txt <- file.path(folder, "diagnostics.txt")
  progress(paste0("writing ", txt))
  writeLines(text, txt)
  write_plots(results, progress)
  write_overview(results, table, progress)
  invisible(results)
}

main <- function(folders) {
  if (length(folders) == 0 || any(folders %in% c("-h", "--help"))) {
    cat("usage: Rscript analysis/analyse.R FOLDER...\n",
        "Writes plots, overview.png, diagnostics.csv and diagnostics.txt into each results",
        " folder.\n", sep = "")
    return(if (length(folders) == 0) 2L else 0L)
  }
  failed <- 0L
  for (folder in folders) {
    outcome <- tryCatch({
      analyse_folder(folder)
      TRUE
    }, error = function(e) {
      cat("analysis of ", folder, " failed: ", conditionMessage(e), "\n", sep = "",
          file = stderr())
      FALSE
    })
    if (!outcome) failed <- failed + 1L
  }
  if (failed > 0L) 1L else 0L
}

# Plots go to files only: no window, and no Rplots.pdf from a stray default device.
options(device = function(...) stop("no graphics device outside the PNG writers"))
quit(status = main(commandArgs(trailingOnly = TRUE)), save = "no")
