# A study and its runs in an R session:
#
#   source("analysis/R/study.R")
#   study <- read_study("results/small")         # the runs table, as runs.csv holds it
#   run <- read_run(file.path("results/small", study$runs$folder[1]), draws = TRUE)
#
# Both read the files as the programs and the analysis wrote them, plain or compressed, as
# data (files.R); nothing of a results folder is evaluated.

local({
  here <- if (!is.null(sys.frame(1)$ofile)) dirname(sys.frame(1)$ofile) else "analysis/R"
  for (file in c("files.R", "targets.R", "diagnostics.R", "plots.R", "folder.R"))
    source(file.path(here, file))
  source(file.path(here, "..", "study", "runs.R"))
}, envir = globalenv())

# A study's results folder: `runs`, one row per run with its options and every figure of
# runs.csv (from the runs' summaries, which their analyses wrote), `summary` as
# summary.csv holds it, `local` every run's local acceptance estimates, and `study` its
# name. With `draws`, also `draws`: per run (named by its folder) its chains as a
# posterior draws_array (read_run).
read_study <- function(folder, draws = FALSE) {
  plan <- read_plan(file.path(folder, "plan.json"))
  collected <- collect_runs(folder, plan)
  study <- list(study = attr(plan, "study"), folder = folder, runs = collected$runs,
                summary = summarise_runs(collected$runs), local = collected$local)
  if (draws)
    study$draws <- stats::setNames(lapply(plan$folder, function(run)
      read_run(file.path(folder, run), draws = TRUE)$draws), plan$folder)
  study
}

# One run's folder, checked to be one complete run and read as the analysis reads it
# (read_results: the chains, the learned g and sigma, the trajectory, the log, the report,
# the record), with its summary where its study's analysis left one. With `draws`, also
# `draws`: its chains as a posterior draws_array, iterations x chains x coordinates (x, or
# x1 and x2), every state as written (no warm-up dropped: posterior::subset_draws drops
# one).
read_run <- function(folder, draws = FALSE) {
  run <- read_results(folder)
  if (file.exists(file.path(folder, run_summary_name))) run$summary <- read_run_summary(folder)
  if (draws) {
    chains <- run$chains
    values <- array(unlist(lapply(chains, as.vector)),
                    dim = c(nrow(chains[[1]]), ncol(chains[[1]]), length(chains)))
    values <- aperm(values, c(1, 3, 2))
    dimnames(values) <- list(NULL, NULL, colnames(chains[[1]]))
    run$draws <- posterior::as_draws_array(values)
  }
  run
}
