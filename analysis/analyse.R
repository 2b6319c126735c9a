#!/usr/bin/env Rscript
# Analyses results folders of the research programs.
#
#   Rscript analysis/analyse.R [--warmup N] [--bin DIR] FOLDER...
#
#   --warmup N   states dropped from the start of every chain before any statistic, test or
#                verdict (default: a tenth of the chain, 10000 of 100000 states)
#   --bin DIR    the built programs (default: build/bin of this checkout): a folder without
#                run.json is described by its program there, with the options its log names
#   --version    the script's name and the project's version, on standard output
#   -h, --help   this usage, on standard output
#
# For each folder: checks that its files are one complete run, reads them, writes PNG plots,
# overview.png, diagnostics.csv and diagnostics.txt into it, and prints one line per file
# read or written. The chain and grid files may be compressed, FILE.gz in place of FILE, as
# a finished study leaves them. A folder that is not one complete run (its log does not end
# with "Done.", its report is missing or cut short, its files disagree), or whose files are
# missing or damaged, stops with a message naming the folder and what is wrong. Exit status: 0 when
# every folder was analysed, 1 when any folder failed or was refused, 2 for a command line
# that is not valid.

# The work is in vectorised calls and installed packages: compiling each of the analysis'
# functions on its first call costs more than it saves (about 0.7 s of a planar folder's 7).
invisible(compiler::enableJIT(0))

script_directory <- local({
  argument <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  # Rscript passes each space of the script's path as "~+~"
  dirname(normalizePath(gsub("~+~", " ", sub("^--file=", "", argument[1]), fixed = TRUE)))
})
for (file in c("files.R", "targets.R", "diagnostics.R", "plots.R", "folder.R"))
  source(file.path(script_directory, "R", file))

usage <- script_usage(file.path(script_directory, "analyse.R"))

main <- function(arguments) {
  if (answered_question(arguments, "analyse.R", usage, dirname(script_directory))) return(0L)
  warmup <- NULL
  folders <- character()
  i <- 1
  while (i <= length(arguments)) {
    argument <- arguments[i]
    if (argument == "--warmup" || startsWith(argument, "--warmup=")) {
      value <- if (argument == "--warmup") arguments[i + 1] else sub("^--warmup=", "", argument)
      if (!is.null(warmup) || is.na(value) || !grepl("^[0-9]{1,9}$", value)) {
        cat("analyse.R: --warmup needs one whole number of states from 0 to 999999999\n\n",
            usage, sep = "", file = stderr())
        return(2L)
      }
      warmup <- as.integer(value)
      i <- i + if (argument == "--warmup") 2 else 1
    } else if (argument == "--bin" || startsWith(argument, "--bin=")) {
      value <- if (argument == "--bin") arguments[i + 1] else sub("^--bin=", "", argument)
      if (!is.null(getOption("analysis.bin")) || is.na(value) || !nzchar(value)) {
        cat("analyse.R: --bin needs one folder of programs\n\n", usage, sep = "", file = stderr())
        return(2L)
      }
      options(analysis.bin = value)
      i <- i + if (argument == "--bin") 2 else 1
    } else {
      folders <- c(folders, argument)
      i <- i + 1
    }
  }
  if (length(folders) == 0) {
    cat(usage, file = stderr())
    return(2L)
  }
  if (is.null(getOption("analysis.bin")))
    options(analysis.bin = file.path(dirname(script_directory), "build", "bin"))
  failed <- 0L
  for (folder in folders) {
    outcome <- tryCatch({
      analyse_folder(folder, warmup)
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
