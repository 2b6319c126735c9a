#!/usr/bin/env Rscript
# The tables and the report of a study, from its analysed runs.
#
#   Rscript analysis/study/aggregate.R [--cores N] RESULTS
#
# RESULTS holds plan.json (the study's runs: program, variant, options, seed, folder) and
# one folder per run, analysed by analysis/study/analyse-run.R, whose run-summary.json is all
# that is read of it: no chain or grid file. Writes into RESULTS:
#   runs.csv     one row per run: the sampler check's verdict and the checks that failed,
#                where and how it ran, acceptance per chain, final beta,
#                the local acceptance estimates, ESS bulk and tail (per draw and per
#                second of the chains' processor time), R-hat, MCSE, the largest |z| of the
#                mixing check, the KS distance and the phase times
#   summary.csv  per program, variant and figure: runs, mean, sd, 5%, 50% and 95% quantiles,
#                and for a figure the variant has no value of (runs 0) why, in `missing`
#   report.html  one self-contained page: the comparison of variants, then each program;
#                its pictures drawn N at a time (default 1)

script_directory <- local({
  argument <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  # Rscript passes each space of the script's path as "~+~"
  dirname(normalizePath(gsub("~+~", " ", sub("^--file=", "", argument[1]), fixed = TRUE)))
})
for (file in c("files.R", "targets.R", "diagnostics.R", "plots.R"))
  source(file.path(script_directory, "..", "R", file))
source(file.path(script_directory, "runs.R"))
source(file.path(script_directory, "sweep.R"))

main <- function(arguments) {
  cores <- 1L
  if (length(arguments) == 3 && arguments[1] == "--cores" && grepl("^[1-9][0-9]{0,3}$", arguments[2])) {
    cores <- as.integer(arguments[2])
    arguments <- arguments[3]
  }
  if (length(arguments) != 1 || startsWith(arguments, "--")) {
    cat("usage: Rscript analysis/study/aggregate.R [--cores N] RESULTS\n", file = stderr())
    return(2L)
  }
  results <- normalizePath(arguments[1])
  plan <- read_plan(file.path(results, "plan.json"))
  cat("reading ", nrow(plan), " run(s) of study ", attr(plan, "study"), "\n", sep = "")
  collected <- collect_runs(results, plan)
  runs <- collected$runs
  utils::write.csv(runs, file.path(results, "runs.csv"), row.names = FALSE, na = "")
  cat("writing runs.csv\n")
  summary <- summarise_runs(runs)
  utils::write.csv(summary, file.path(results, "summary.csv"), row.names = FALSE, na = "")
  cat("writing summary.csv\n")
  cat("writing report.html\n")
  render_report(results, attr(plan, "study"), runs, summary, collected$local, collected$curves,
                cores, collected$ranks)
  0L
}

options(device = function(...) stop("no graphics device outside the report"))
quit(status = main(commandArgs(trailingOnly = TRUE)), save = "no")
