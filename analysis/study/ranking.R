#!/usr/bin/env Rscript
# The variants of a study ranked per program (and target), as its report ranks them, each
# paired with a reference variant seed by seed.
#
#   Rscript analysis/study/ranking.R RESULTS [REFERENCE]
#
#   RESULTS     a finished study's results folder (its runs.csv and plan.json are read)
#   REFERENCE   the variant every other is paired with (default: the study's reference,
#               else the experiment as defined)
#   --version   the script's name and the project's version, on standard output
#   -h, --help  this usage, on standard output
#
# Per program (and target): rank (by the median over seeds of bulk ESS per processor
# second of the whole run: adaptation, table and chains), the variant, and for that figure,
# for bulk ESS per processor second of the chains and for bulk ESS per draw the median and
# the paired ratio to the reference: the variants of one seed share their chains' uniforms,
# so the per-seed log ratio is taken, and its mean back-transformed is shown with its 90%
# t-interval over the n seeds (none below 3 seeds); then the seeds whose sampler check
# passed, of N, and the seeds of flagged runs. Exit status 0, 2 for a command line that is
# not valid or a reference that is not a variant of the study.

script_directory <- local({
  argument <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  # Rscript passes each space of the script's path as "~+~"
  dirname(normalizePath(gsub("~+~", " ", sub("^--file=", "", argument[1]), fixed = TRUE)))
})
source(file.path(script_directory, "..", "R", "files.R"))
source(file.path(script_directory, "runs.R"))

usage <- script_usage(file.path(script_directory, "ranking.R"))

main <- function(arguments) {
  if (answered_question(arguments, "ranking.R", usage, dirname(dirname(script_directory)))) return(0L)
  if (!length(arguments) || length(arguments) > 2) {
    cat(usage, file = stderr())
    return(2L)
  }
  runs <- utils::read.csv(file.path(arguments[1], "runs.csv"), stringsAsFactors = FALSE)
  # words, read as empty where no run has one
  for (column in c("failed_checks", "flags"))
    runs[[column]] <- if (is.null(runs[[column]])) rep("", nrow(runs))
                      else ifelse(is.na(runs[[column]]), "", as.character(runs[[column]]))
  plan <- read_plan(file.path(arguments[1], "plan.json"))
  reference <- if (length(arguments) == 2) arguments[2] else attr(plan, "reference")
  if (!reference %in% runs$variant) {
    cat("ranking.R: no variant '", reference, "' in the study; its variants are: ",
        paste(unique(runs$variant), collapse = ", "), "\n", sep = "", file = stderr())
    return(2L)
  }
  ranking <- variant_ranking(runs, reference)
  ratio <- function(x) format_figure("ratio", x, missing = "-")
  paired <- function(row, figure) {
    if (row$variant == reference) return("reference")
    n <- row[[paste0("seeds_", figure)]]
    if (!n) return("-")
    paste0(ratio(row[[paste0("ratio_", figure)]]),
           if (is.finite(row[[paste0("low_", figure)]]))
             paste0(" [", ratio(row[[paste0("low_", figure)]]), ", ",
                    ratio(row[[paste0("high_", figure)]]), "]") else " [no interval]",
           " n=", n)
  }
  short <- c(ess_bulk_per_run_second = "ESS/s run", ess_bulk_per_second = "ESS/s chains",
             ess_bulk_per_draw = "ESS/draw")
  for (unit in unique(ranking$unit)) {
    rows <- ranking[ranking$unit == unit, ]
    cat(sprintf("%s, seeds %s; ratios to %s with 90%% intervals:\n", unit,
                paste(sort(unique(runs$seed[unit_of(runs) == unit])), collapse = " "), reference))
    cat(sprintf("  %4s  %-12s", "rank", "variant"),
        sprintf(" %10s %-30s", short, "ratio"), sprintf(" %6s  %s\n", "passes", "flagged seeds"),
        sep = "")
    for (k in seq_len(nrow(rows))) {
      row <- rows[k, ]
      cat(sprintf("  %4s  %-12s", row$rank, row$variant),
          vapply(names(short), function(f)
            sprintf(" %10s %-30s", format_figure(f, row[[paste0("median_", f)]], missing = "-"),
                    paired(row, f)), ""),
          sprintf(" %6s  %s\n", paste0(row$passes, "/", row$runs),
                  if (nzchar(row$flagged_seeds)) row$flagged_seeds else "none"), sep = "")
    }
  }
  0L
}

quit(status = main(commandArgs(trailingOnly = TRUE)), save = "no")
