# The figures of a study's runs: one row per run, their summary over seeds, the learned g
# across seeds, and the report.

read_plan <- function(path) {
  if (!file.exists(path)) analysis_error("missing file '", path, "'")
  plan <- jsonlite::fromJSON(path, simplifyVector = TRUE)
  runs <- plan$runs
  runs$options <- vapply(runs$options, function(o) paste(o, collapse = " "), "")
  structure(as.data.frame(runs, stringsAsFactors = FALSE), study = plan$study)
}

# A chain or grid file of a finished run, compressed or not: R reads gzip through file().
result_file <- function(folder, name) {
  packed <- file.path(folder, paste0(name, ".gz"))
  if (file.exists(packed)) packed else file.path(folder, name)
}

# "it takes 0.096000 seconds to run the adaptation algorithm" and its kind, by phase.
phase_times <- function(lines) {
  matches <- regmatches(lines, regexec("^it takes ([0-9.]+) seconds to (.*)$", lines))
  matches <- Filter(length, matches)
  seconds <- vapply(matches, function(m) as.numeric(m[2]), 0)
  what <- vapply(matches, function(m) m[3], "")
  c(time_adaptation = sum(seconds[grepl("adaptation", what)]),
    time_scale = sum(seconds[grepl("g and sigma", what)]),
    time_chains = sum(seconds[grepl("Markov Chain", what)]),
    time_local_acceptance = sum(seconds[grepl("local acceptance", what)]))
}

# "alpha(10.000000, 10.000000) is 0.008500" as the point "10, 10" and the estimate.
local_estimates <- function(lines) {
  matches <- Filter(length, regmatches(lines, regexec("^alpha\\((.*)\\) is (-?[0-9.]+)$", lines)))
  point <- vapply(matches, function(m) {
    paste(format(as.numeric(strsplit(m[2], ",")[[1]])), collapse = ", ")
  }, "")
  data.frame(point = gsub(" +", " ", trimws(point)),
             estimate = vapply(matches, function(m) as.numeric(m[3]), 0),
             stringsAsFactors = FALSE)
}

platform_of <- function(provenance) {
  paste0(provenance$processor, "; ", provenance$glibc, "; math ", provenance$math_variant,
         if (nzchar(provenance$glibc_tunables)) paste0("; GLIBC_TUNABLES=", provenance$glibc_tunables))
}

one_run <- function(results, entry) {
  folder <- file.path(results, entry$folder)
  provenance <- jsonlite::fromJSON(file.path(folder, "provenance.json"))
  diagnostics <- utils::read.csv(file.path(folder, "diagnostics.csv"), stringsAsFactors = FALSE)
  report <- read_report(folder, function(line) NULL)
  log <- read_log(folder, function(line) NULL)
  chains <- diagnostics[diagnostics$chain != "all", ]
  pooled <- diagnostics[diagnostics$chain == "all", ]
  first <- chains[chains$coordinate == chains$coordinate[1], ]
  times <- phase_times(report$lines)
  draws <- pooled$draws[1]
  row <- data.frame(
    program = entry$program, variant = entry$variant, options = entry$options,
    seed = entry$seed, folder = entry$folder, kind = first$kind[1],
    engine = provenance$engine, job_id = provenance$job_id, host = provenance$host,
    platform = platform_of(provenance), threads = provenance$threads,
    wall_seconds = provenance$wall_seconds, processor_seconds = provenance$processor_seconds,
    adaptation_acceptance = log$adaptation_acceptance, final_beta = log$final_beta,
    stringsAsFactors = FALSE)
  for (k in seq_len(nrow(first)))
    row[[paste0("acceptance_chain", k)]] <- first$acceptance_rate[k]
  row$acceptance_mean <- mean(first$acceptance_rate)
  row$draws <- draws
  row$ess_bulk <- min(pooled$ess_bulk)
  row$ess_tail <- min(pooled$ess_tail)
  row$ess_bulk_per_draw <- row$ess_bulk / draws
  row$ess_tail_per_draw <- row$ess_tail / draws
  row$ess_bulk_per_second <- row$ess_bulk / times[["time_chains"]]
  row$ess_tail_per_second <- row$ess_tail / times[["time_chains"]]
  row$rhat <- max(pooled$rhat)
  row$mcse_mean <- max(pooled$mcse_mean)
  # the z-scores of the mixing check: of the means and sds, and of the quantiles of the
  # coordinates that another target has checked by quantiles in their place
  row$largest_abs_z <- max(abs(unlist(chains[grep("^z_(mean|sd|q[0-9]+)$", names(chains))])),
                           na.rm = TRUE)
  row$msjd <- mean(first$msjd)
  row$ks_distance <- max(pooled$ks_distance)
  for (name in names(times)) row[[name]] <- times[[name]]
  local <- local_estimates(report$local_acceptance)
  for (k in seq_len(nrow(local)))
    row[[paste0("local_acceptance(", local$point[k], ")")]] <- local$estimate[k]
  list(row = row, local = if (nrow(local))
    cbind(program = entry$program, variant = entry$variant, seed = entry$seed, local) else NULL)
}

bind_rows_filled <- function(rows) {
  columns <- unique(unlist(lapply(rows, names)))
  do.call(rbind, lapply(rows, function(r) {
    for (column in setdiff(columns, names(r))) r[[column]] <- NA
    r[, columns]
  }))
}

collect_runs <- function(results, plan) {
  collected <- lapply(seq_len(nrow(plan)), function(i) one_run(results, plan[i, ]))
  runs <- bind_rows_filled(lapply(collected, `[[`, "row"))
  rownames(runs) <- NULL
  list(runs = runs, local = do.call(rbind, lapply(collected, `[[`, "local")))
}

summary_figures <- c("final_beta", "adaptation_acceptance", "acceptance_mean", "ess_bulk",
                     "ess_tail", "ess_bulk_per_draw", "ess_tail_per_draw", "ess_bulk_per_second",
                     "ess_tail_per_second", "rhat", "mcse_mean", "largest_abs_z", "ks_distance", "msjd",
                     "processor_seconds", "wall_seconds", "time_adaptation", "time_scale",
                     "time_chains", "time_local_acceptance")

# Per program, variant and figure over the seeds. The local acceptance estimates count as
# figures too, one per point.
summarise_runs <- function(runs) {
  figures <- c(summary_figures, grep("^local_acceptance\\(", names(runs), value = TRUE))
  rows <- list()
  for (program in unique(runs$program)) for (variant in unique(runs$variant)) {
    chosen <- runs[runs$program == program & runs$variant == variant, ]
    if (!nrow(chosen)) next
    for (figure in figures) {
      values <- chosen[[figure]]
      values <- values[is.finite(values)]
      if (!length(values)) next
      quantiles <- stats::quantile(values, c(0.05, 0.5, 0.95), names = FALSE, type = 7)
      rows[[length(rows) + 1]] <- data.frame(
        program = program, variant = variant, figure = figure, runs = length(values),
        mean = mean(values), sd = if (length(values) > 1) stats::sd(values) else NA,
        q05 = quantiles[1], median = quantiles[2], q95 = quantiles[3], stringsAsFactors = FALSE)
    }
  }
  do.call(rbind, rows)
}

# The learned g of every run of a program and variant that writes it: on the line the
# median and the 5% and 95% quantiles at every grid point; in the plane the mean and sd at
# every third grid point of each axis (a 300 x 300 picture of the 900 x 900 grid).
g_across_seeds <- function(results, plan) {
  curves <- list()
  for (program in unique(plan$program)) for (variant in unique(plan$variant)) {
    chosen <- plan[plan$program == program & plan$variant == variant, ]
    folders <- file.path(results, chosen$folder)
    paths <- vapply(folders, result_file, "", name = "gvals")
    if (!nrow(chosen) || !all(file.exists(paths))) next
    files <- lapply(paths, read_rvector_file)
    values <- vapply(files, function(f) f$vectors$gvals, numeric(length(files[[1]]$vectors$gvals)))
    values <- matrix(values, ncol = length(files))
    key <- paste(program, variant, sep = "\r")
    if (nrow(values) > 20000) {
      m <- round(sqrt(nrow(values)))
      kept <- as.vector(outer(seq(1, m, by = 3), (seq(1, m, by = 3) - 1) * m, `+`))
      grid <- plane_grid(numeric(nrow(values)))[kept, c("x1", "x2")]
      curves[[key]] <- cbind(program = program, variant = variant, grid,
                             mean = rowMeans(values[kept, , drop = FALSE]),
                             sd = apply(values[kept, , drop = FALSE], 1, stats::sd),
                             stringsAsFactors = FALSE)
    } else {
      grid <- line_grid(list(g = values[, 1], grid_commands = files[[1]]$commands))
      band <- apply(values, 1, stats::quantile, probs = c(0.05, 0.5, 0.95), names = FALSE)
      curves[[key]] <- data.frame(program = program, variant = variant, x = grid$points,
                                  q05 = band[1, ], median = band[2, ], q95 = band[3, ],
                                  stringsAsFactors = FALSE)
    }
  }
  curves
}

render_report <- function(results, study, runs, summary, local, curves) {
  work <- tempfile("report-")
  dir.create(work)
  on.exit(unlink(work, recursive = TRUE))
  page <- file.path(work, "report.Rmd")
  file.copy(file.path(script_directory, "report.Rmd"), page)
  environment <- new.env(parent = globalenv())
  environment$study <- study
  environment$runs <- runs
  environment$summary <- summary
  environment$local <- local
  environment$curves <- curves
  rmarkdown::render(page, output_file = "report.html", output_dir = work,
                    intermediates_dir = work, knit_root_dir = work, envir = environment,
                    quiet = TRUE)
  file.copy(file.path(work, "report.html"), file.path(results, "report.html.tmp"),
            overwrite = TRUE)
  file.rename(file.path(results, "report.html.tmp"), file.path(results, "report.html"))
}
