#!/usr/bin/env Rscript
# The analysis of one run of a study, in one pass over its files:
#
#   Rscript analysis/study/analyse-run.R [--warmup N] [--pictures flagged] FOLDER
#
# writes what `Rscript analysis/analyse.R [--warmup N] FOLDER` writes into FOLDER, and then
# run-summary.json, the run's part of the study's tables and report (runs.R: its row of
# runs.csv, its local acceptance estimates and its learned g as the report shows it), so
# that the aggregation reads no chain or grid file again. With --pictures flagged the PNG
# pictures are drawn only for a run that fails a check or carries a flag (runs.R's
# run_flags), the runs the report names; `Rscript analysis/analyse.R FOLDER` draws those of
# any other. FOLDER holds provenance.json, as a study's run does. Exit status 0 when all is
# written, 1 when the analysis failed.

invisible(compiler::enableJIT(0))

script_directory <- local({
  argument <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  # Rscript passes each space of the script's path as "~+~"
  dirname(normalizePath(gsub("~+~", " ", sub("^--file=", "", argument[1]), fixed = TRUE)))
})
for (file in c("files.R", "targets.R", "diagnostics.R", "plots.R", "folder.R"))
  source(file.path(script_directory, "..", "R", file))
source(file.path(script_directory, "runs.R"))

# A study's runs hold their run.json; a folder without one is described by the programs of
# this checkout's build.
options(analysis.bin = file.path(dirname(dirname(script_directory)), "build", "bin"))

main <- function(arguments) {
  warmup <- NULL
  if (length(arguments) >= 3 && arguments[1] == "--warmup" &&
      grepl("^[0-9]{1,9}$", arguments[2])) {
    warmup <- as.integer(arguments[2])
    arguments <- arguments[-(1:2)]
  }
  flagged <- length(arguments) == 3 && arguments[1] == "--pictures" && arguments[2] == "flagged"
  if (flagged) arguments <- arguments[3]
  if (length(arguments) != 1 || startsWith(arguments, "--")) {
    cat("usage: Rscript analysis/study/analyse-run.R [--warmup N] [--pictures flagged] FOLDER\n",
        file = stderr())
    return(2L)
  }
  folder <- arguments[1]
  progress <- function(line) cat(line, "\n", sep = "")
  tryCatch({
    results <- analyse_folder(folder, warmup, pictures = !flagged)
    cat("writing ", file.path(folder, run_summary_name), "\n", sep = "")
    row <- write_run_summary(folder, results)
    if (flagged) {
      if (row$verdict != "pass" || nzchar(run_flags(row))) draw_pictures(results, progress)
      else progress(paste0("pictures of ", folder, " not drawn: its checks pass and it carries ",
                           "no flag (Rscript analysis/analyse.R ", folder, " draws them)"))
    }
    0L
  }, error = function(e) {
    cat("analysis of ", folder, " failed: ", conditionMessage(e), "\n", sep = "", file = stderr())
    1L
  })
}

options(device = function(...) stop("no graphics device outside the PNG writers"))
quit(status = main(commandArgs(trailingOnly = TRUE)), save = "no")
