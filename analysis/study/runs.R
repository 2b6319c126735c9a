# The figures of a study's runs: each run's summary, written by its analysis
# (analyse-run.R); one row per run, their summary over seeds, the learned g across seeds,
# and the report, made from those summaries alone.

# The plan's runs: program, variant, options, seed, folder, and in a study with targets
# the target's name in the study file.
read_plan <- function(path) {
  if (!file.exists(path)) analysis_error("missing file '", path, "'")
  # a run takes about 200 bytes of the plan
  plan <- read_json_file(path, 64 * 1024^2, simplify = TRUE)
  runs <- plan$runs
  runs$options <- vapply(runs$options, function(o) paste(o, collapse = " "), "")
  runs <- as.data.frame(runs, stringsAsFactors = FALSE)
  # the variant the others are paired with: the study's, else (a plan written before
  # studies named one) the experiment as defined, else the first variant
  reference <- plan$reference
  if (is.null(reference))
    reference <- c(runs$variant[!nzchar(runs$options)], runs$variant)[1]
  # which runs' analyses drew their pictures: all, or (a study's `pictures: flagged`) those
  # of runs that fail a check or carry a flag
  structure(runs, study = plan$study, reference = reference,
            pictures = if (identical(plan$pictures, "flagged")) "flagged" else "all")
}

has_targets <- function(runs) "target" %in% names(runs)

# What a table or picture of one program shows: the program, and in a study with targets
# the program with its target, since runs of one program with two targets are not
# comparable.
unit_of <- function(runs) {
  if (has_targets(runs)) paste0(runs$program, ", target ", runs$target) else runs$program
}

# "df=3", or "" for a target without parameters, from the record's parameters.
parameter_text <- function(parameters) {
  if (!length(parameters)) return("")
  paste0(names(parameters), "=", vapply(parameters, function(v) format(v, digits = 15), ""),
         collapse = ",")
}

# Of a run, from its record (where it has one), its diagnostics.csv and its joint.csv: the
# target the program ran and its parameters, and the verdict of the sampler check,
# recomputed from the tables as the run's analysis formed them: its outcome (pass, not
# enough draws or fail) and the checks that failed. A folder analysed before the joint
# check wrote joint.csv is refused: its table lacks the pooled checks.
run_verdict_figures <- function(folder, table) {
  path <- file.path(folder, "run.json")
  target <- if (file.exists(path)) read_json_file(path, small_file_limit)$target
  joint <- file.path(folder, joint_file)
  if (!file.exists(joint))
    analysis_error("'", folder, "' was analysed before the pooled and joint checks (no ",
                   joint_file, "): analyse it again")
  verdict <- mixing_verdict(table, read_csv_file(joint, small_file_limit))
  data.frame(target_name = if (is.null(target)) NA_character_ else target$name,
             target_parameters = parameter_text(target$parameters),
             verdict = verdict$outcome,
             failed_checks = paste(failed_check_names(verdict), collapse = " "),
             stringsAsFactors = FALSE)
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

# "alpha(2.000000) is 0.008500" (line) or "alpha(5.000000,5.000000) is about 0.027400"
# (plane) as the point "2" or "5, 5" and the estimate.
local_estimates <- function(lines) {
  matches <- Filter(length, regmatches(lines, regexec(
    "^alpha\\((.*)\\) is (?:about )?(-?[0-9.]+)$", lines, perl = TRUE)))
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

# The build that made the run's program, as the program's run record names it: the project's
# version, the source version it was built from and its build type, compiler and flags. Runs of one seed give
# the same bytes only from builds of one source (and, for the figures of time, one type
# and flags), so the report names every build a study's runs came from.
build_of <- function(folder) {
  path <- file.path(folder, "run.json")
  build <- if (file.exists(path)) read_json_file(path, small_file_limit, simplify = TRUE)$build
  if (is.null(build$version)) return("not recorded")
  paste0(if (!is.null(build$project_version)) paste0("version ", build$project_version, ", source "),
         build$version, "; ", build$options)
}

# The figures of one analysed run, from its small files (provenance.json, run.json,
# diagnostics.csv, out, log): `row`, its row of runs.csv without the plan's columns (program, variant,
# options, seed, folder), and `local`, its local acceptance estimates (point, estimate).
run_figures <- function(folder) {
  # a figure of provenance.json that a run of an earlier workflow did not record: NA
  recorded <- function(value) if (is.null(value)) NA_real_ else as.numeric(value)
  provenance <- read_json_file(file.path(folder, "provenance.json"), small_file_limit,
                               simplify = TRUE)
  diagnostics <- read_csv_file(file.path(folder, "diagnostics.csv"), small_file_limit)
  report <- read_report(folder, function(line) NULL)
  log <- read_log(folder, function(line) NULL)
  chains <- diagnostics[diagnostics$chain != "all", ]
  pooled <- diagnostics[diagnostics$chain == "all", ]
  first <- chains[chains$coordinate == chains$coordinate[1], ]
  times <- phase_times(report$lines)
  draws <- pooled$draws[1]
  row <- data.frame(
    run_verdict_figures(folder, diagnostics),
    kind = first$kind[1],
    engine = provenance$engine, job_id = provenance$job_id, host = provenance$host,
    platform = platform_of(provenance), build = build_of(folder), threads = provenance$threads,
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
  row$load_average_start <- recorded(provenance$load_average_start)
  row$load_average_end <- recorded(provenance$load_average_end)
  row$processors <- recorded(provenance$processors)
  list(row = row, local = local)
}

# The learned g of a run as read by read_results, as the report shows it across seeds: on
# the line every grid point (x, g); in the plane every third grid point of each axis (x1,
# x2, g: a 300 x 300 picture of the 900 x 900 grid). NULL for a run that writes no g.
run_curve <- function(results) {
  if (is.null(results$g)) return(NULL)
  if (results$dimension == 1)
    return(data.frame(x = line_grid(results)$points, g = results$g))
  first <- results$axes[[1]]
  second <- results$axes[[2]]
  kept <- as.vector(outer(seq(1, length(second), by = 3),
                          (seq(1, length(first), by = 3) - 1) * length(second), `+`))
  # the grid files' order: the first coordinate outer, the second inner
  curve_on_axes(list(x1 = first[seq(1, length(first), by = 3)],
                     x2 = second[seq(1, length(second), by = 3)]), results$g[kept])
}

# A curve as a frame of its points and g from its axes: on the line its points; in the
# plane the points of the first axis outer and of the second inner, as the grid files hold
# them.
curve_on_axes <- function(axes, g) {
  if (length(axes) == 1) return(data.frame(x = axes[[1]], g = g))
  data.frame(x1 = rep(axes[[1]], each = length(axes[[2]])),
             x2 = rep(axes[[2]], times = length(axes[[1]])), g = g)
}

# The g of a run's curve, beside its summary: the doubles themselves, 8 bytes each, little
# endian. A study of 10000 runs reads over a thousand planar curves of 90000 points; as
# JSON numbers they took a minute and gigabytes to read, as doubles a millisecond each.
# The file holds numbers only and is read as numbers: nothing of it is evaluated.
run_curve_name <- "run-curve.bin"

# The small file that the analysis of a study's run leaves in its folder, all that the
# study's tables and report read of the run, its target and verdict included:
# list(row, local, curve) as above, written as JSON data.
# An earlier analysis left run-summary.rds, serialized R objects, which are never read:
# reading one can run code stored in it.
run_summary_name <- "run-summary.json"
old_run_summary_name <- "run-summary.rds"
# a line's curve (its 10001 points) takes about 200 kB, a planar run's (its g in a file of
# its own) about 10 kB
run_summary_limit <- 64 * 1024^2

# The values of a vector as JSON: doubles in the fewest significant digits that read back
# as the same double (jsonlite's writer keeps 15, which changes some), NaN and the
# infinities, which JSON has no number for, as the strings "NaN", "Inf" and "-Inf", NA as
# null.
json_elements <- function(values) {
  if (is.character(values)) {
    text <- vapply(values, function(v) as.character(jsonlite::toJSON(v, auto_unbox = TRUE)), "",
                   USE.NAMES = FALSE)
  } else if (is.logical(values)) {
    text <- ifelse(values, "true", "false")
  } else if (is.integer(values)) {
    text <- as.character(values)
  } else {
    text <- sprintf("%.15g", values)
    # only finite values are read back: "NA", "NaN" and "Inf" are replaced below, and
    # reading "NA" as a number would leave a coercion warning in every run's log
    finite <- which(is.finite(values))
    for (digits in 16:17) {
      inexact <- finite[as.numeric(text[finite]) != values[finite]]
      text[inexact] <- sprintf(paste0("%.", digits, "g"), values[inexact])
    }
    negative_zero <- is.finite(values) & values == 0 & 1 / values < 0
    text[negative_zero] <- "-0.0"
    text[is.nan(values)] <- '"NaN"'
    text[values %in% Inf] <- '"Inf"'
    text[values %in% -Inf] <- '"-Inf"'
  }
  text[is.na(values) & !is.nan(values)] <- "null"
  text
}

json_key <- function(names) json_elements(as.character(names))

# An object of arrays, one per column of a data frame; null for NULL.
json_columns <- function(frame) {
  if (is.null(frame)) return("null")
  paste0("{", paste0(json_key(names(frame)), ": [",
                     vapply(frame, function(v) paste(json_elements(v), collapse = ","), ""),
                     "]", collapse = ",\n "), "}")
}

# The row as {"columns": {name: type}, "row": {name: value}}, the types R's own
# (character, numeric, integer, logical), so that runs.csv writes each value as before.
# The rank histograms of a run's finite chains, as the report draws them for a flagged run:
# per coordinate, chain and bin of rank_counts the count, and the band of a flat histogram.
run_ranks <- function(folder, results) {
  warmup <- read_csv_file(file.path(folder, "diagnostics.csv"), small_file_limit)$warmup[1]
  chains <- finite_chains(results)
  if (!length(chains)) return(NULL)
  do.call(rbind, lapply(coordinate_names(results), function(coordinate) {
    ranked <- rank_counts(results, coordinate, chains, warmup)
    data.frame(coordinate = coordinate, chain = rep(chains, each = nrow(ranked$counts)),
               bin = rep(seq_len(nrow(ranked$counts)), length(chains)),
               count = as.vector(ranked$counts), low = ranked$band[1], high = ranked$band[2],
               stringsAsFactors = FALSE)
  }))
}

# The learned scale of a run against its target, from its grid files (NA for a run without
# them, and for sigma on a target that names no width_points):
#   visited_window  the box the chains visited: per coordinate the 1% and 99% quantiles of
#                   the pooled retained draws, "[a, b]" or "[a, b] x [c, d]"
#   g_q05, g_q95    the 5% and 95% quantiles of the learned g over the grid points inside
#                   that box, each point counted once
#   sigma_ratio     sigma at the target's second width point over sigma at its first (the
#                   grid point nearest to each, a point off the grid NA)
#   width_ratio     the target's local width there, second over first (targets.R)
#   sigma_follows   log(sigma_ratio) / log(width_ratio): 1 where sigma follows the width
#                   fully, 0 where it does not move, negative where it moves against it
scale_figures <- function(folder, results) {
  row <- data.frame(visited_window = NA_character_, g_q05 = NA_real_, g_q95 = NA_real_,
                    sigma_ratio = NA_real_, width_ratio = NA_real_, sigma_follows = NA_real_,
                    stringsAsFactors = FALSE)
  if (is.null(results$g)) return(row)
  warmup <- read_csv_file(file.path(folder, "diagnostics.csv"), small_file_limit)$warmup[1]
  chains <- finite_chains(results)
  if (!length(chains)) return(row)
  results$chains <- results$chains[chains]
  window <- lapply(coordinate_names(results), function(coordinate)
    stats::quantile(retained_matrix(results, coordinate, warmup), c(0.01, 0.99), names = FALSE))
  row$visited_window <- paste(vapply(window, function(w) sprintf("[%.4g, %.4g]", w[1], w[2]), ""),
                              collapse = " x ")
  inside <- lapply(seq_along(window), function(k)
    which(results$axes[[k]] >= window[[k]][1] & results$axes[[k]] <= window[[k]][2]))
  # the grid files' order: the first coordinate outer, the second inner
  index <- function(at) if (length(at) == 1) at[[1]] else
    as.vector(outer(at[[2]], (at[[1]] - 1) * length(results$axes[[2]]), `+`))
  if (all(lengths(inside) > 0)) {
    g <- results$g[index(inside)]
    g <- g[is.finite(g)]
    if (length(g)) {
      q <- stats::quantile(g, c(0.05, 0.95), names = FALSE, type = 7)
      row$g_q05 <- q[1]
      row$g_q95 <- q[2]
    }
  }
  points <- results$target$width_points
  if (is.null(points) || is.null(results$sigma)) return(row)
  nearest <- function(axis, x) {
    k <- which.min(abs(axis - x))
    spacing <- if (length(axis) > 1) max(diff(axis)) else 0
    if (abs(axis[k] - x) <= spacing / 2) k else NA_integer_
  }
  sigma <- vapply(seq_len(nrow(points)), function(i) {
    at <- lapply(seq_len(ncol(points)), function(k) nearest(results$axes[[k]], points[i, k]))
    if (anyNA(unlist(at))) NA_real_ else results$sigma[index(at)]
  }, 0)
  widths <- apply(points, 1, function(point) local_width(results$target, point))
  row$sigma_ratio <- sigma[2] / sigma[1]
  row$width_ratio <- widths[2] / widths[1]
  row$sigma_follows <- log(row$sigma_ratio) / log(row$width_ratio)
  row
}

# The summary's curve: its axes ({"x": [...]} on the line, {"x1": [...], "x2": [...]} in
# the plane, each point once) and the name of the file of its g, which is written here.
write_run_curve <- function(folder, curve) {
  if (is.null(curve)) return("null")
  axes <- if ("x" %in% names(curve)) list(x = curve$x)
          else list(x1 = unique(curve$x1), x2 = unique(curve$x2))
  path <- file.path(folder, run_curve_name)
  con <- file(paste0(path, ".tmp"), "wb")
  writeBin(as.double(curve$g), con, endian = "little")
  close(con)
  file.rename(paste0(path, ".tmp"), path)
  paste0('{"axes": ', json_columns(axes), ', "g": ', json_key(run_curve_name), "}")
}

write_run_summary <- function(folder, results) {
  summary <- c(run_figures(folder), list(curve = run_curve(results)),
               list(ranks = run_ranks(folder, results)))
  summary$row <- cbind(summary$row, scale_figures(folder, results))
  row <- summary$row
  types <- vapply(row, function(v) class(v)[1], "")
  text <- paste0(
    '{"columns": {', paste0(json_key(names(row)), ": ", json_key(types), collapse = ", "), "},\n",
    '"row": {', paste0(json_key(names(row)), ": ",
                       vapply(row, json_elements, ""), collapse = ", "), "},\n",
    '"local": ', json_columns(summary$local), ",\n",
    '"curve": ', write_run_curve(folder, summary$curve), ",\n",
    '"ranks": ', json_columns(summary$ranks), "}\n")
  path <- file.path(folder, run_summary_name)
  writeLines(text, paste0(path, ".tmp"), useBytes = TRUE)
  file.rename(paste0(path, ".tmp"), path)
  invisible(row)
}

# A run's summary as write_run_summary leaves it, read as data and checked whole: every
# value of the type its column names, the local estimates and the curve columns of equal
# length, every number of the curve finite where the run's g was. A summary that is
# damaged or of another layout is refused, naming the file and what is wrong; an old
# run-summary.rds is refused with how to remake the summary.
read_run_summary <- function(folder) {
  path <- file.path(folder, run_summary_name)
  if (!file.exists(path)) {
    old <- file.path(folder, old_run_summary_name)
    if (file.exists(old))
      analysis_error("refused: '", old, "' is a run summary of an earlier analysis, kept as ",
                     "serialized R objects, which the analysis does not read (reading one can ",
                     "run code stored in it); analyse the run again to write ", run_summary_name,
                     ": Rscript analysis/study/analyse-run.R ", folder,
                     " (tools/run-study over the study does so for every run without one)")
    analysis_error("missing file '", path, "': the run has not been analysed ",
                   "(Rscript analysis/study/analyse-run.R ", folder, ")")
  }
  summary <- read_json_file(path, run_summary_limit)
  damaged <- function(...)
    analysis_error("cannot read '", path, "': ", ..., ": it is damaged or not a run summary")
  # (a summary written before the rank histograms has no ranks)
  if (!is.list(summary) || !(identical(names(summary), c("columns", "row", "local", "curve")) ||
                             identical(names(summary), c("columns", "row", "local", "curve", "ranks"))))
    damaged("not an object of columns, row, local, curve and ranks")
  # one value of a column as `type`: a JSON scalar of that kind, null for NA
  scalar <- function(value, type, where) {
    if (is.null(value)) return(switch(type, character = NA_character_, numeric = NA_real_,
                                      integer = NA_integer_, logical = NA))
    ok <- length(value) == 1 && switch(type,
      character = is.character(value),
      numeric = is.numeric(value) || value %in% c("NaN", "Inf", "-Inf"),
      integer = is.numeric(value) && value == round(value) && abs(value) < 2^31,
      logical = is.logical(value))
    if (!isTRUE(ok)) damaged(where, " is not a value of type ", type)
    switch(type, character = value, numeric = as.numeric(value), integer = as.integer(value),
           logical = value)
  }
  # An array of numbers at once: where every element is a JSON number or null (as the
  # writer leaves a curve), without a call per element; else element by element, which
  # names the first one that is not a number.
  numbers <- function(values, where) {
    if (!is.list(values)) damaged(where, " is not an array")
    sizes <- lengths(values)
    given <- sizes == 1L
    if (all(sizes <= 1L) && all(vapply(values[given], is.numeric, NA))) {
      out <- rep(NA_real_, length(values))
      out[given] <- as.numeric(unlist(values[given], use.names = FALSE))
      return(out)
    }
    vapply(seq_along(values), function(i) scalar(values[[i]], "numeric",
                                                 paste0(where, "[", i, "]")), 0)
  }
  # An array of strings, at once where every element is one; else element by element.
  strings <- function(values, where) {
    if (is.list(values) && all(lengths(values) == 1L) && all(vapply(values, is.character, NA)))
      return(unlist(values, use.names = FALSE))
    vapply(seq_along(values), function(i) scalar(values[[i]], "character",
                                                 paste0(where, " ", i)), "")
  }
  columns <- summary$columns
  row <- summary$row
  types <- c("character", "numeric", "integer", "logical")
  if (!is.list(columns) || !length(columns) || is.null(names(columns)) ||
      !all(vapply(columns, function(t) is.character(t) && length(t) == 1 && t %in% types, TRUE)))
    damaged("columns is not an object of the types ", paste(types, collapse = ", "))
  if (!is.list(row) || !identical(names(row), names(columns)))
    damaged("row does not hold one value for each of the columns")
  values <- lapply(names(columns), function(name)
    scalar(row[[name]], columns[[name]], paste0("row's ", name)))
  names(values) <- names(columns)
  local <- summary$local
  if (!is.list(local) || !identical(names(local), c("point", "estimate")) ||
      !is.list(local$point) || !is.list(local$estimate) ||
      length(local$point) != length(local$estimate))
    damaged("local is not the points and estimates of the local acceptance, of equal length")
  points <- vapply(seq_along(local$point), function(i)
    scalar(local$point[[i]], "character", paste0("local point ", i)), "")
  curve <- summary$curve
  if (!is.null(curve)) {
    if (is.list(curve) && identical(names(curve), c("axes", "g"))) {
      curve <- read_run_curve(folder, curve, numbers, damaged)
    } else {
      # a summary written before the curve's g had a file of its own: its columns in full
      if (!is.list(curve) || !(identical(names(curve), c("x", "g")) ||
                               identical(names(curve), c("x1", "x2", "g"))))
        damaged("curve is not the columns x and g, or x1, x2 and g")
      curve <- as.data.frame(lapply(stats::setNames(names(curve), names(curve)), function(name)
        numbers(curve[[name]], paste0("curve's ", name))))
      if (length(unique(lengths(summary$curve))) != 1 || !nrow(curve) ||
          !all(is.finite(unlist(curve[names(curve) != "g"]))))
        damaged("curve's columns are not of equal length with finite points")
    }
  }
  ranks <- summary$ranks
  if (!is.null(ranks)) {
    rank_columns <- c("coordinate", "chain", "bin", "count", "low", "high")
    if (!is.list(ranks) || !identical(names(ranks), rank_columns) ||
        length(unique(lengths(ranks))) != 1)
      damaged("ranks is not the columns ", paste(rank_columns, collapse = ", "), " of equal length")
    ranks <- list2DF(c(
      list(coordinate = strings(ranks$coordinate, "ranks' coordinate")),
      lapply(stats::setNames(rank_columns[-1], rank_columns[-1]), function(name)
        numbers(ranks[[name]], paste0("ranks' ", name)))))
    if (!all(is.finite(unlist(ranks[-1]))))
      damaged("ranks' counts are not finite numbers")
  }
  # (list2DF makes the frames data.frame() makes of these checked columns, without its
  # checks and naming, which took most of the time of 10,000 summaries)
  list(row = list2DF(values),
       local = list2DF(list(point = points, estimate = numbers(local$estimate, "local estimate"))),
       curve = curve, ranks = ranks)
}

# The curve of a summary whose g is in its own file: its axes, one or two arrays of finite
# points, and the file named as write_run_curve names it, a regular file of exactly one
# double for each point of the axes, read as doubles up to that count; else refused as
# damaged.
read_run_curve <- function(folder, curve, numbers, damaged) {
  axes <- curve$axes
  if (!is.list(axes) || !(identical(names(axes), "x") || identical(names(axes), c("x1", "x2"))))
    damaged("curve's axes are not x, or x1 and x2")
  axes <- lapply(axes, function(axis) numbers(axis, "curve's axis"))
  if (!all(lengths(axes) > 0) || !all(is.finite(unlist(axes))))
    damaged("curve's axes are not arrays of finite points")
  if (!identical(curve$g, run_curve_name))
    damaged("curve's g is not the file ", run_curve_name)
  points <- prod(lengths(axes))
  path <- file.path(folder, run_curve_name)
  if (!utils::file_test("-f", path))
    analysis_error("cannot read '", path, "': it is missing or not a regular file (the ",
                   "curve of ", file.path(folder, run_summary_name), ")")
  if (file.size(path) != 8 * points)
    analysis_error("cannot read '", path, "': it holds ", format(file.size(path), scientific = FALSE),
                   " bytes, not the 8 of each of the curve's ", format(points, scientific = FALSE),
                   " points: it is damaged or not of this summary")
  con <- file(path, "rb")
  on.exit(close(con))
  curve_on_axes(axes, readBin(con, "double", n = points, size = 8, endian = "little"))
}

# Rows, each a list of named columns of equal length (one value each for a run's row), as
# one frame, a column missing from a row NA there: the frame rbind gives (each column of the
# type that holds all its values), bound column by column in one step, where rbind binds
# frame to frame (minutes at 10000 runs).
bind_rows_filled <- function(rows) {
  columns <- unique(unlist(lapply(rows, names)))
  bound <- lapply(stats::setNames(columns, columns), function(column)
    unlist(lapply(rows, function(r) {
      value <- r[[column]]
      if (is.null(value)) rep(NA, length(r[[1]])) else value
    }), use.names = FALSE))
  as.data.frame(bound, check.names = FALSE, stringsAsFactors = FALSE)
}

# The plan's runs with the summaries their analyses left: `runs` (runs.csv), `local` (the
# local acceptance estimates of every run), `curves` (the learned g across seeds) and
# `ranks` (the rank histograms of each run that does not pass, NULL for one that does).
# One pass over the summaries, a program and variant at a time: of each summary only its
# row, local estimates and those ranks are kept, and its curve's g until that program and
# variant's curves are combined, so that what is held grows with the runs' rows, not with
# their curves.
collect_runs <- function(results, plan) {
  targets <- has_targets(plan)
  planned <- c("program", if (targets) "target", "variant",
               if (has_sweep(plan)) intersect(c(sweep_columns, "taken_from"), names(plan)),
               "options", "seed", "folder")
  # the run's target after the plan's name of it, its verdict after its folder; the target
  # only in a study with targets
  front <- c("program", if (targets) c("target", "target_name", "target_parameters"),
             "variant", sweep_columns, "taken_from", "options", "seed", "folder", "verdict",
             "failed_checks")
  rows <- local <- ranks <- vector("list", nrow(plan))
  curves <- list()
  units <- unit_of(plan)
  taken <- taken_runs(plan)
  for (unit in unique(units)) for (variant in unique(plan$variant)) {
    chosen <- which(units == unit & plan$variant == variant)
    shown <- list()
    for (i in chosen) {
      summary <- read_run_summary(file.path(results, plan$folder[i]))
      # rows as lists of their values, bound into frames once at the end
      row <- c(lapply(plan[planned], `[[`, i), as.list(summary$row))
      rows[[i]] <- row[c(intersect(front, names(row)),
                         setdiff(names(row), c(front, "target_name", "target_parameters")))]
      # a swept run taken from its variant's runs is a row of the responses alone: its
      # estimates, ranks and curve are the variant's
      if (taken[i]) next
      estimates <- summary$local
      if (nrow(estimates))
        local[[i]] <- c(list(program = rep(plan$program[i], nrow(estimates)),
                             unit = rep(units[i], nrow(estimates)),
                             variant = rep(variant, nrow(estimates)),
                             seed = rep(plan$seed[i], nrow(estimates))), as.list(estimates))
      # the rank histograms only of a run the report draws them for, one that does not pass
      ranks[i] <- list(if (!identical(summary$row$verdict, "pass")) summary$ranks)
      # of the curves after the first only g: their points are the first's
      curve <- summary$curve
      shown[length(shown) + 1] <- list(if (length(shown) && !is.null(curve)) curve["g"] else curve)
    }
    curve <- g_across_seeds(unit, variant, shown)
    if (!is.null(curve)) curves[[paste(unit, variant, sep = "\r")]] <- curve
  }
  runs <- bind_rows_filled(rows)
  rownames(runs) <- NULL
  runs$ess_bulk_per_run_second <- runs$ess_bulk /
    (runs$time_adaptation + runs$time_scale + runs$time_chains)
  runs$flags <- run_flags(runs)
  local <- Filter(Negate(is.null), local)
  local <- if (length(local)) bind_rows_filled(local)
  attr(runs, "reference") <- attr(plan, "reference")
  attr(runs, "pictures") <- attr(plan, "pictures")
  list(runs = runs, local = local, curves = curves, ranks = ranks)
}

# What a run's figures say beside its verdict, each a word of `flags`: "rhat" for an R-hat
# above 1.01 (the chains still disagree, though below the verdict's band), "z" for a
# largest |z| of a chain's check above 4 (a chain's estimate far out, though within its
# band of 6), "start" for a chain stuck at its start beyond the warm-up (a failed check).
flag_rhat <- 1.01
flag_z <- 4
run_flags <- function(runs) {
  words <- cbind(ifelse(!is.finite(runs$rhat) | runs$rhat > flag_rhat, "rhat", ""),
                 ifelse(!is.finite(runs$largest_abs_z) | runs$largest_abs_z > flag_z, "z", ""),
                 ifelse(grepl("(^| )start( |$)", runs$failed_checks), "start", ""))
  trimws(gsub(" +", " ", apply(words, 1, paste, collapse = " ")))
}

# A paired comparison of one figure against the reference variant over the seeds: the
# variants of one seed share their chains' uniforms, so the log ratio of the figure to the
# reference's is taken seed by seed (over the seeds where both are finite and above 0),
# and its mean and 90% t-interval over those seeds are given back-transformed, as the
# ratio and its bounds. Below 3 seeds there is no interval: a t-interval of 2 seeds
# spans 12.6 standard errors.
least_paired_seeds <- 3
paired_level <- 0.9
paired_log_ratios <- function(values, seeds, reference_values, reference_seeds) {
  usable <- function(v) is.finite(v) & v > 0
  common <- intersect(seeds[usable(values)], reference_seeds[usable(reference_values)])
  log(values[match(common, seeds)]) - log(reference_values[match(common, reference_seeds)])
}
paired_comparison <- function(values, seeds, reference_values, reference_seeds, level = paired_level) {
  d <- paired_log_ratios(values, seeds, reference_values, reference_seeds)
  n <- length(d)
  if (!n) return(c(ratio = NA_real_, low = NA_real_, high = NA_real_, seeds = 0))
  centre <- mean(d)
  if (n < least_paired_seeds) return(c(ratio = exp(centre), low = NA_real_, high = NA_real_,
                                       seeds = n))
  half <- stats::qt(1 - (1 - level) / 2, n - 1) * stats::sd(d) / sqrt(n)
  c(ratio = exp(centre), low = exp(centre - half), high = exp(centre + half), seeds = n)
}

# How many seeds a paired comparison needs for its interval to exclude a ratio of 1, from
# the observed per-seed log ratios d (mean m, sd s over n0 >= 2 seeds): the least n >= 3
# with t(1 - (1 - level) / 2, n - 1) s / sqrt(n) < |m|, were the mean and sd to stay as
# observed. `needed` is NA where it cannot: m = 0, or more than most_seeds would be needed
# (|m| below about 0.052 s at the 90% level: the ratio is about 1), or fewer than 2 seeds
# give no sd.
most_seeds <- 1000
seeds_needed <- function(d, level = paired_level) {
  n0 <- length(d)
  if (n0 < 2) return(c(seeds = n0, mean = if (n0) d else NA_real_, sd = NA_real_, needed = NA_real_))
  m <- mean(d)
  s <- stats::sd(d)
  n <- least_paired_seeds:most_seeds
  enough <- n[stats::qt(1 - (1 - level) / 2, n - 1) * s / sqrt(n) < abs(m)]
  c(seeds = n0, mean = m, sd = s, needed = if (length(enough)) enough[1] else NA_real_)
}

# Per unit (program, and target): the seeds needed for the learned scale as defined (the
# variant whose options, beside its target's, name no --scale and no --set) against the
# usual fixed scale (--scale fixed and no --set) by `figure`, as seeds_needed gives them,
# with the ratio exp(m); NULL where the study has not one of each.
learned_against_fixed <- function(runs, figure = ranking_figure) {
  options <- ifelse(is.na(runs$options), "", runs$options)
  plain <- !grepl("(^| )--set( |$)", options)
  learned <- unique(runs$variant[plain & !grepl("(^| )--scale( |$)", options)])
  fixed <- unique(runs$variant[plain & grepl("(^| )--scale fixed( |$)", options)])
  if (length(learned) != 1 || length(fixed) != 1) return(NULL)
  units <- unit_of(runs)
  do.call(rbind, lapply(unique(units), function(unit) {
    a <- runs[units == unit & runs$variant == learned, ]
    b <- runs[units == unit & runs$variant == fixed, ]
    if (!nrow(a) || !nrow(b)) return(NULL)
    needed <- seeds_needed(paired_log_ratios(a[[figure]], a$seed, b[[figure]], b$seed))
    data.frame(unit = unit, learned = learned, fixed = fixed, as.list(needed),
               ratio = exp(needed[["mean"]]), stringsAsFactors = FALSE)
  }))
}

# The figures a study's variants are ranked and paired by, each with its title.
ranking_figures <- c(ess_bulk_per_run_second = "bulk ESS per processor second of the run",
                     ess_bulk_per_second = "bulk ESS per processor second of the chains",
                     ess_bulk_per_draw = "bulk ESS per draw")
# Ranked by the first: what an answer of a given precision costs. A fixed scale pays no
# adaptation run and no table, the learned scale both, and the chains' time alone leaves
# that out.
ranking_figure <- names(ranking_figures)[1]

# Per unit (program, and target) and variant: the median and the 5% and 95% quantiles
# over the seeds of each ranking figure, its paired comparison with the reference variant
# (ratio_*, low_*, high_*, seeds_*), the runs of each outcome of the verdict, the failed
# checks with their counts, and the runs flagged by each flag; the variants ranked by the
# median of the ranking figure (1 the most). `reference` is a variant's name.
variant_ranking <- function(runs, reference) {
  units <- unit_of(runs)
  rows <- list()
  for (unit in unique(units)) {
    chosen <- runs[units == unit, ]
    base <- chosen[chosen$variant == reference, ]
    table <- do.call(rbind, lapply(unique(chosen$variant), function(variant) {
      of <- chosen[chosen$variant == variant, ]
      checks <- as.character(of$failed_checks)
      failed <- table(unlist(strsplit(checks[!is.na(checks) & nzchar(checks)], " ")))
      flagged <- function(word) of$folder[grepl(paste0("(^| )", word, "( |$)"), of$flags)]
      row <- data.frame(unit = unit, program = of$program[1], variant = variant,
                        runs = nrow(of), passes = sum(of$verdict == "pass"),
                        short = sum(of$verdict == "not enough draws"),
                        fails = sum(of$verdict == "fail"),
                        failed = paste0(names(failed), if (length(failed)) " " else "", failed,
                                        collapse = ", "),
                        stringsAsFactors = FALSE)
      if (has_targets(runs)) row$target <- of$target[1]
      for (word in c("rhat", "z", "start"))
        row[[paste0("flagged_", word)]] <- paste(flagged(word), collapse = " ")
      row$flagged_seeds <- paste(of$seed[nzchar(of$flags)], collapse = " ")
      for (figure in names(ranking_figures)) {
        values <- of[[figure]][is.finite(of[[figure]])]
        band <- if (length(values)) stats::quantile(values, c(0.5, 0.05, 0.95), names = FALSE,
                                                    type = 7) else rep(NA_real_, 3)
        row[paste0(c("median_", "q05_", "q95_"), figure)] <- as.list(band)
        paired <- paired_comparison(of[[figure]], of$seed, base[[figure]], base$seed)
        row[paste0(names(paired), "_", figure)] <- as.list(paired)
      }
      row
    }))
    table$rank <- rank(-table[[paste0("median_", ranking_figure)]], ties.method = "min",
                       na.last = "keep")
    rows[[length(rows) + 1]] <- table[order(table$rank), ]
  }
  ranking <- do.call(rbind, rows)
  rownames(ranking) <- NULL
  ranking
}

# "verdict_not_enough_draws": the figure of summary.csv that counts an outcome.
verdict_figure <- function(word) paste0("verdict_", gsub(" ", "_", word))

summary_figures <- c("final_beta", "adaptation_acceptance", "acceptance_mean", "ess_bulk",
                     "ess_tail", "ess_bulk_per_draw", "ess_tail_per_draw", "ess_bulk_per_second",
                     "ess_tail_per_second", "ess_bulk_per_run_second", "rhat", "mcse_mean", "largest_abs_z", "ks_distance", "msjd",
                     "processor_seconds", "wall_seconds", "time_adaptation", "time_scale",
                     "time_chains", "time_local_acceptance", "g_q05", "g_q95", "sigma_ratio",
                     "sigma_follows")

# Why the runs `chosen` of a variant have no value of `figure` that another variant of
# their program has.
missing_reason <- function(figure, chosen) {
  if (figure %in% c("final_beta", "adaptation_acceptance") &&
      all(grepl("(^| )--scale fixed", chosen$options)))
    return("no adaptation run: fixed scale")
  if (startsWith(figure, "local_acceptance("))
    return("not estimated at this point by these runs")
  if (figure %in% c("g_q05", "g_q95", "sigma_ratio", "sigma_follows"))
    return("no learned g and sigma on a grid in these runs")
  "no finite value in any run"
}

# Per program, variant and figure over the seeds (in a study with targets per program,
# target and variant; there and in a study with a sweep each outcome of the verdict as a
# figure too, 1 for a run with that outcome: verdict_pass, verdict_not_enough_draws, verdict_fail, whose means are the
# shares of runs).
# The local acceptance estimates count as figures too, one per point. Every variant of a
# program has a row for every figure that any of its variants has: one without a value has
# runs 0 and, in `missing`, why.
summarise_runs <- function(runs) {
  outcomes <- has_targets(runs) || has_sweep(runs)
  if (outcomes)
    for (word in verdict_words) runs[[verdict_figure(word)]] <- as.numeric(runs$verdict == word)
  figures <- c(summary_figures, if (outcomes) verdict_figure(verdict_words),
               grep("^local_acceptance\\(", names(runs), value = TRUE))
  targets <- if (has_targets(runs)) unique(runs$target) else NA
  finite <- function(chosen, figure) {
    values <- as.numeric(chosen[[figure]])
    values[is.finite(values)]
  }
  rows <- list()
  for (program in unique(runs$program)) for (target in targets) {
    unit <- runs[runs$program == program & (if (is.na(target)) TRUE else runs$target == target), ]
    if (!nrow(unit)) next
    shown <- Filter(function(figure) length(finite(unit, figure)) > 0, figures)
    for (variant in unique(runs$variant)) {
      chosen <- unit[unit$variant == variant, ]
      if (!nrow(chosen)) next
      for (figure in shown) {
        values <- finite(chosen, figure)
        quantiles <- if (length(values))
          stats::quantile(values, c(0.05, 0.5, 0.95), names = FALSE, type = 7) else rep(NA, 3)
        rows[[length(rows) + 1]] <- data.frame(
          program = program, target = target, variant = variant, figure = figure,
          runs = length(values), mean = if (length(values)) mean(values) else NA,
          sd = if (length(values) > 1) stats::sd(values) else NA,
          q05 = quantiles[1], median = quantiles[2], q95 = quantiles[3],
          missing = if (length(values)) NA else missing_reason(figure, chosen),
          stringsAsFactors = FALSE)
        if (is.na(target)) rows[[length(rows)]]$target <- NULL
      }
    }
  }
  with_sweep_columns(do.call(rbind, rows), runs)
}

# A study with a sweep: each run's swept settings and values (plan.json; ',' between two
# swept together, empty for the study's own variants).
sweep_columns <- c("sweep_setting", "sweep_value")
has_sweep <- function(runs) all(sweep_columns %in% names(runs))

# A swept run whose values are those its variant runs with is that variant's runs, which
# run once: the plan names the variant in `taken_from` (empty for a run of its own).
taken_runs <- function(runs) {
  if (!"taken_from" %in% names(runs)) return(rep(FALSE, nrow(runs)))
  !is.na(runs$taken_from) & nzchar(runs$taken_from)
}

# The summary's rows with their variant's swept settings and values after the variant, and
# the variant whose runs a swept run takes, which is per program (and target).
with_sweep_columns <- function(summary, runs) {
  if (!has_sweep(runs)) return(summary)
  columns <- intersect(c(sweep_columns, "taken_from"), names(runs))
  key <- function(rows) paste(unit_of(rows), rows$variant, sep = "\r")
  first <- runs[!duplicated(key(runs)), c("program", if (has_targets(runs)) "target", "variant",
                                        columns)]
  at <- match(key(summary), key(first))
  after <- match("variant", names(summary))
  cbind(summary[seq_len(after)], first[at, columns, drop = FALSE],
        summary[-seq_len(after)], stringsAsFactors = FALSE)
}

# Per row of a matrix, as stats::sd and stats::quantile(type = 7) of the row give them, in
# whole-matrix operations (a call per row takes seconds over the plane's 90000 points).
row_sd <- function(values) {
  if (ncol(values) < 2) return(rep(NA_real_, nrow(values)))
  sqrt(rowSums((values - rowMeans(values))^2) / (ncol(values) - 1))
}
row_quantiles <- function(values, probabilities) {
  n <- ncol(values)
  sorted <- matrix(values[order(row(values), values)], ncol = n, byrow = TRUE)
  vapply(probabilities, function(p) {
    index <- 1 + (n - 1) * p
    lo <- floor(index)
    hi <- ceiling(index)
    h <- index - lo
    low <- sorted[, lo]
    ifelse(hi > lo & sorted[, hi] != low, (1 - h) * low + h * sorted[, hi], low)
  }, numeric(nrow(values)))
}

# The learned g of one program and variant whose runs write it, from the curves of its
# runs (run_curve; NULL where a run has none, or there are no runs): on the line the median
# and the 5% and 95% quantiles at every grid point; in the plane the mean and sd at the
# points of run_curve; in a study with targets per program and target (unit_of), which
# stands in the curves' `program`.
g_across_seeds <- function(program, variant, shown) {
  if (!length(shown) || any(vapply(shown, is.null, TRUE))) return(NULL)
  values <- matrix(vapply(shown, `[[`, numeric(nrow(shown[[1]])), "g"), ncol = length(shown))
  if ("x1" %in% names(shown[[1]]))
    return(cbind(program = program, variant = variant, shown[[1]][c("x1", "x2")],
                 mean = rowMeans(values), sd = row_sd(values), stringsAsFactors = FALSE))
  band <- row_quantiles(values, c(0.05, 0.5, 0.95))
  data.frame(program = program, variant = variant, x = shown[[1]]$x,
             q05 = band[, 1], median = band[, 2], q95 = band[, 3], stringsAsFactors = FALSE)
}

# Over the seeds of each program, target and variant of a study with targets: the median
# and the 5% and 95% quantiles (type 7) of bulk ESS per second and per draw, the runs of
# each outcome of the sampler check (passes, short: not enough draws, fails), the median and largest R-hat and largest |z|, and the checks that
# failed with the number of runs each; the variants of a program and target ranked by their
# median bulk ESS per second (1 the most).
target_ranking <- function(runs) {
  band <- function(values) {
    values <- values[is.finite(values)]
    if (!length(values)) return(c(NA, NA, NA))
    stats::quantile(values, c(0.5, 0.05, 0.95), names = FALSE, type = 7)
  }
  rows <- list()
  for (target in unique(runs$target)) for (program in unique(runs$program)) {
    chosen <- runs[runs$target == target & runs$program == program, ]
    if (!nrow(chosen)) next
    table <- do.call(rbind, lapply(unique(chosen$variant), function(variant) {
      of <- chosen[chosen$variant == variant, ]
      failed <- table(unlist(strsplit(of$failed_checks[nzchar(of$failed_checks)], " ")))
      per_second <- band(of$ess_bulk_per_second)
      per_draw <- band(of$ess_bulk_per_draw)
      data.frame(target = target, target_name = of$target_name[1],
                 target_parameters = of$target_parameters[1], program = program,
                 variant = variant, runs = nrow(of), passes = sum(of$verdict == "pass"),
                 short = sum(of$verdict == "not enough draws"),
                 fails = sum(of$verdict == "fail"),
                 per_second = per_second[1], per_second_q05 = per_second[2],
                 per_second_q95 = per_second[3], per_draw = per_draw[1],
                 per_draw_q05 = per_draw[2], per_draw_q95 = per_draw[3],
                 rhat = stats::median(of$rhat), rhat_max = max(of$rhat),
                 z = stats::median(of$largest_abs_z), z_max = max(of$largest_abs_z),
                 failed = paste0(names(failed), if (length(failed)) " " else "", failed,
                                 collapse = ", "),
                 stringsAsFactors = FALSE)
    }))
    table$rank <- rank(-table$per_second, ties.method = "min", na.last = "keep")
    rows[[length(rows) + 1]] <- table[order(table$rank), ]
  }
  ranking <- do.call(rbind, rows)
  rownames(ranking) <- NULL
  ranking
}

# The pictures of the targets section: bulk ESS per second and per draw by variant, one
# panel per program and target, each run a point over the median and 90% band of its
# seeds, on a logarithmic axis; and the share of runs that pass the sampler check, per
# program and target against variant.
target_figures <- function(runs) {
  ranking <- target_ranking(runs)
  ranking$unit <- factor(paste0(ranking$program, ", ", ranking$target),
                         levels = unique(paste0(runs$program, ", ", runs$target)))
  runs$unit <- factor(paste0(runs$program, ", ", runs$target), levels = levels(ranking$unit))
  variants <- unique(runs$variant)
  runs$variant <- factor(runs$variant, levels = variants)
  ranking$variant <- factor(ranking$variant, levels = variants)
  units <- length(levels(ranking$unit))
  figure <- function(plot, height, width = 10) list(plot = plot, width = width, height = height)
  efficiency <- function(column, title, axis) {
    shown <- runs[is.finite(runs[[column]]) & runs[[column]] > 0, ]
    figure(ggplot(ranking, aes(variant, .data[[sub("ess_bulk_", "", column)]], colour = variant)) +
      geom_jitter(data = shown, aes(variant, .data[[column]]), width = 0.15, height = 0,
                  size = 0.9, alpha = 0.6) +
      geom_pointrange(aes(ymin = .data[[paste0(sub("ess_bulk_", "", column), "_q05")]],
                          ymax = .data[[paste0(sub("ess_bulk_", "", column), "_q95")]]),
                      colour = "black", size = 0.3, position = position_nudge(x = 0.3)) +
      scale_y_log10(labels = plain_numbers) + facet_wrap(~ unit, scales = "free_y", ncol = 4) +
      labs(title = title, subtitle = "each seed a point; in black the median and the 5% to 95% band",
           x = NULL, y = axis) +
      theme(legend.position = "none", axis.text.x = element_text(angle = 30, hjust = 1),
            strip.text = element_text(size = 9)),
      3 + 1.8 * ceiling(units / 4))
  }
  ranking$share <- ranking$passes / ranking$runs
  list(efficiency("ess_bulk_per_second", "bulk ESS per second of chain time, by target",
                  "bulk ESS per second (log axis)"),
       efficiency("ess_bulk_per_draw", "bulk ESS per draw, by target",
                  "bulk ESS per retained draw (log axis)"),
       figure(ggplot(ranking, aes(variant, unit, fill = share)) + geom_tile(colour = "white") +
         geom_text(aes(label = paste0(passes, "/", runs)), size = 3.5) +
         scale_fill_gradient(low = "#d7301f", high = "#f7f7f7", limits = c(0, 1)) +
         scale_y_discrete(limits = rev) +
         labs(title = "runs whose sampler check passes, of the seeds", x = NULL, y = NULL,
              fill = "share"), 1.5 + 0.3 * units, 8))
}

# The window of a planar learned g worth showing: the points where any variant's mean g
# reaches a tenth of its largest |mean g|, widened by two of the grid's spacings on
# each side and made square; the whole grid where g is 0 everywhere.
g_window <- function(data) {
  reach <- max(abs(data$mean), na.rm = TRUE)
  spacing <- function(x) { gaps <- diff(sort(unique(x))); if (length(gaps)) min(gaps) else 0 }
  shown <- if (is.finite(reach) && reach > 0) data[abs(data$mean) >= reach / 10, ] else data
  centre <- c(mean(range(shown$x1)), mean(range(shown$x2)))
  half <- max(diff(range(shown$x1)), diff(range(shown$x2))) / 2 +
    2 * max(spacing(data$x1), spacing(data$x2))
  list(x1 = centre[1] + c(-half, half), x2 = centre[2] + c(-half, half))
}

# Axis labels as plain numbers (200000, not 2e+05).
plain_numbers <- function(breaks) format(breaks, scientific = FALSE, drop0trailing = TRUE, trim = TRUE)

# The local acceptance estimates' points ("2", or "5, 5" in the plane) in numeric order.
point_levels <- function(points) {
  points <- unique(points)
  values <- lapply(strsplit(points, ", ", fixed = TRUE), as.numeric)
  width <- max(lengths(values))
  key <- do.call(order, lapply(seq_len(width), function(k)
    vapply(values, function(v) if (length(v) >= k) v[k] else NA_real_, 0)))
  points[key]
}

# How every figure of the report's tables and the ranking is printed: R-hat to 3 decimals
# (what tells 1.01 from 1.001), ESS and its ratios to 2 significant figures (its own
# relative error is some per cent), |z| to 2 decimals, acceptance to 3, beta, seconds, a
# swept setting's value, the learned g's quantiles and how far sigma follows the target's
# width to 3 significant figures.
figure_formats <- c(final_beta = "sig3", acceptance_mean = "dec3", adaptation_acceptance = "dec3",
                    ess_bulk_per_draw = "sig2", ess_tail_per_draw = "sig2",
                    ess_bulk_per_second = "sig2", ess_bulk_per_run_second = "sig2",
                    ratio = "sig2", rhat = "dec3", largest_abs_z = "dec2",
                    processor_seconds = "sig3", setting = "sig3", g_q05 = "sig3",
                    g_q95 = "sig3", sigma_follows = "sig3")

# The report's figures of a program's table: each figure's heading, in words with its unit.
table_figures <- data.frame(
  figure = c("final_beta", "acceptance_mean", "ess_bulk_per_draw", "ess_tail_per_draw",
             "ess_bulk_per_second", "rhat", "largest_abs_z", "processor_seconds"),
  heading = c("final beta", "acceptance rate (mean of chains)", "bulk ESS per draw",
              "tail ESS per draw", "bulk ESS per second of chain time", "R-hat",
              "largest |z| of a chain", "processor time (s)"),
  stringsAsFactors = FALSE)
table_figures$format <- unname(figure_formats[table_figures$figure])

# `x` as its figure is printed (figure_formats); a value that is not finite as `missing`.
format_figure <- function(figure, x, missing = "\u2013") {
  format <- figure_formats[figure]
  if (is.na(format)) format <- "sig4"
  digits <- as.integer(substring(format, 4))
  shown <- if (startsWith(format, "dec")) sprintf(paste0("%.", digits, "f"), x)
    # signif, then as a plain number: 580000 rather than 5.8e+05, 0.087 rather than 8.7e-02
    else vapply(signif(x, digits), function(v) format(v, scientific = FALSE, drop0trailing = TRUE,
                                                      digits = digits), "")
  ifelse(is.finite(x), shown, missing)
}

# Every picture of the report as list(plot, width, height) in inches: `comparison`, one per
# figure compared between the variants; `local`, the local acceptance estimates; and
# `programs`, per program the learned g across seeds (none for a program without it), and
# in `notes` a line where a picture is left out. Programs, variants and points come in the
# study's own order; ESS per second, which spans orders of magnitude between the variants,
# on a logarithmic axis. A study of one seed draws each run as a dot with its value (a box
# of one point says nothing) and no spread across seeds.
report_figures <- function(runs, local, curves, ranks = list()) {
  suppressPackageStartupMessages(library(ggplot2))
  theme_set(theme_bw(base_size = 12))
  targets <- if (has_targets(runs)) target_figures(runs) else list()
  one_seed <- length(unique(runs$seed)) < 2
  runs$program <- unit_of(runs)
  programs <- unique(runs$program)
  variants <- unique(runs$variant)
  runs$variant <- factor(runs$variant, levels = variants)
  figure <- function(plot, height, width = 10) list(plot = plot, width = width, height = height)
  names <- c(final_beta = "final beta", acceptance_mean = "acceptance (mean of chains)",
             ess_bulk_per_draw = "ESS bulk per draw", ess_tail_per_draw = "ESS tail per draw",
             ess_bulk_per_second = "ESS bulk per second of chain time")
  units <- c(final_beta = "final beta (log-scale, no unit)",
             acceptance_mean = "acceptance rate (share of proposals)",
             ess_bulk_per_draw = "bulk ESS per retained draw",
             ess_tail_per_draw = "tail ESS per retained draw",
             ess_bulk_per_second = "bulk ESS per second (log axis)")
  long <- do.call(rbind, lapply(names(names), function(f)
    data.frame(program = factor(runs$program, levels = programs), variant = runs$variant,
               figure = f, value = runs[[f]])))
  long <- long[is.finite(long$value) & (long$figure != "ess_bulk_per_second" | long$value > 0), ]
  comparison <- lapply(intersect(names(names), unique(long$figure)), function(f) {
    data <- long[long$figure == f, ]
    plot <- ggplot(data, aes(variant, value, colour = variant))
    plot <- if (one_seed)
      plot + geom_point(size = 2.2) +
        geom_text(aes(label = formatC(value, digits = 3, format = "g")), vjust = -0.9,
                  size = 3.2, show.legend = FALSE)
    else plot + geom_boxplot(outlier.shape = NA) + geom_jitter(width = 0.15, height = 0, size = 1.2)
    # room above a dot for its value
    expand <- if (one_seed) expansion(mult = c(0.1, 0.25)) else waiver()
    plot <- plot + if (f == "ess_bulk_per_second") scale_y_log10(labels = plain_numbers, expand = expand)
                   else scale_y_continuous(expand = expand)
    figure(plot + facet_wrap(~ program, scales = "free_y", ncol = 4) +
      scale_colour_discrete(drop = FALSE) +
      labs(title = names[[f]], subtitle = if (one_seed) "one seed: each run a dot, its value above it"
           else "each seed a point; the boxes span the middle half of the seeds",
           x = NULL, y = units[[f]]) +
      theme(legend.position = "none", axis.text.x = element_text(angle = 30, hjust = 1)),
      3 + 1.6 * ceiling(length(programs) / 4))
  })
  estimates <- list()
  if (!is.null(local) && nrow(local)) {
    local$program <- factor(local$unit, levels = intersect(programs, unique(local$unit)))
    local$variant <- factor(local$variant, levels = variants)
    local$point <- factor(local$point, levels = point_levels(local$point))
    estimates <- list(figure(
      ggplot(local, aes(point, estimate, colour = variant)) +
        geom_point(position = position_dodge(width = 0.6), size = 1.2) +
        facet_wrap(~ program, scales = "free_x", ncol = 3) +
        labs(x = "point", y = "local acceptance estimate (share of proposals)") +
        theme(axis.text.x = element_text(angle = 45, hjust = 1)),
      3 + 1.6 * ceiling(length(programs) / 3)))
  }
  notes <- list()
  sections <- lapply(stats::setNames(programs, programs), function(program) {
    shown <- Filter(function(curve) curve$program[1] == program, curves)
    if (!length(shown)) return(list())
    data <- do.call(rbind, shown)
    data$variant <- factor(data$variant, levels = variants)
    if ("x" %in% names(data)) {
      return(list(figure(
        ggplot(data, aes(x, median, colour = variant, fill = variant)) +
          geom_ribbon(aes(ymin = q05, ymax = q95), alpha = 0.2, colour = NA) +
          geom_line(linewidth = 0.5) +
          labs(title = paste0(program, ": the learned g across seeds"),
               subtitle = if (one_seed) "one seed: its g (no band across seeds)"
                          else "median, and the 5% to 95% band",
               x = "x", y = "learned log-scale g(x)"), 4.5)))
    }
    window <- g_window(data)
    inside <- data$x1 >= window$x1[1] & data$x1 <= window$x1[2] &
      data$x2 >= window$x2[1] & data$x2 <= window$x2[2]
    zoomed <- data[inside, ]
    stated <- sprintf("window [%.3g, %.3g] x [%.3g, %.3g]: where |mean g| reaches a tenth of its largest",
                      window$x1[1], window$x1[2], window$x2[1], window$x2[2])
    reach <- max(abs(zoomed$mean), 1e-12, na.rm = TRUE)
    mean_map <- figure(
      ggplot(zoomed, aes(x1, x2, fill = mean)) + geom_raster() +
        scale_fill_gradientn(colours = diverging_colours(101), limits = c(-reach, reach)) +
        coord_equal() + facet_wrap(~ variant) +
        labs(title = paste0(program, ": the mean of the learned g across seeds"),
             subtitle = stated, x = "first coordinate", y = "second coordinate",
             fill = "mean g") + theme(plot.title.position = "plot"), 4.5)
    if (one_seed) {
      notes[[program]] <<- "One seed: no sd of the learned g across seeds to draw."
      return(list(mean_map))
    }
    list(mean_map, figure(
      ggplot(zoomed, aes(x1, x2, fill = sd)) + geom_raster() +
        scale_fill_gradientn(colours = sequential_colours(101)) + coord_equal() +
        facet_wrap(~ variant) +
        labs(title = paste0(program, ": the sd of the learned g across seeds"),
             subtitle = stated, x = "first coordinate", y = "second coordinate",
             fill = "sd of g") + theme(plot.title.position = "plot"), 4.5))
  })
  list(comparison = comparison, local = estimates, programs = sections, targets = targets,
       notes = notes, ranks = flagged_rank_figures(runs, ranks))
}

# The rank histograms of the first 20 runs, in the study's order, whose verdict is not a
# pass (those a reader looks at next): a row per run and coordinate, a panel per chain,
# the band of a flat histogram in grey.
flagged_rank_figures <- function(runs, ranks, most = 20) {
  flagged <- which(runs$verdict != "pass" & !vapply(ranks, is.null, TRUE))
  if (!length(flagged)) return(list())
  shown <- utils::head(flagged, most)
  data <- do.call(rbind, lapply(shown, function(i)
    cbind(run = paste0(runs$program[i], ", ", runs$variant[i], ", seed ", runs$seed[i]),
          ranks[[i]], stringsAsFactors = FALSE)))
  data$run <- factor(paste0(data$run, ", ", data$coordinate),
                     levels = unique(paste0(data$run, ", ", data$coordinate)))
  data$chain <- factor(paste("chain", data$chain), levels = paste("chain", sort(unique(data$chain))))
  bands <- data[!duplicated(data[c("run", "chain")]), ]
  rows <- length(levels(data$run))
  list(list(plot = ggplot(data) +
    geom_rect(data = bands, aes(xmin = 0.5, xmax = max(data$bin) + 0.5, ymin = low, ymax = high),
              fill = "grey85") +
    # bars from 0, so that a bar's height reads as its count, under the band's edges
    geom_rect(aes(xmin = bin - 0.5, xmax = bin + 0.5, ymin = 0, ymax = count, fill = chain)) +
    geom_hline(data = bands, aes(yintercept = low), colour = "grey45", linewidth = 0.3) +
    geom_hline(data = bands, aes(yintercept = high), colour = "grey45", linewidth = 0.3) +
    scale_y_continuous(expand = expansion(mult = c(0, 0.05))) +
    scale_fill_manual(values = stats::setNames(chain_colours, paste("chain", 1:5))[levels(data$chain)],
                      guide = "none") +
    facet_grid(run ~ chain, scales = "free_y") +
    labs(title = sprintf("Rank histograms of %d flagged run(s)%s", length(shown),
                         if (length(flagged) > most) sprintf(", the first %d of %d", most, length(flagged)) else ""),
         subtitle = "each chain's retained draws ranked among all chains', 20 bins; grey: the 99% band of a flat histogram",
         x = "rank bin (low to high)", y = "draws in the bin") +
    theme(strip.text.y = element_text(angle = 0, size = 8), axis.text.y = element_text(size = 7)),
    width = 10, height = 1.5 + 1.1 * rows))
}

# Draws the figures of report_figures as PNG files into `folder`, `cores` at a time (each in
# a process of its own); each figure gets its `file`. The page shows them at 96 pixels per
# inch, drawn at twice that for sharp lines on screens of high density.
draw_figures <- function(figures, folder, cores) {
  flat <- c(figures$targets, figures$comparison, figures$local,
            unlist(figures$programs, recursive = FALSE), figures$ranks)
  files <- file.path(folder, sprintf("figure-%03d.png", seq_along(flat)))
  drawn <- parallel::mclapply(seq_along(flat), function(k) {
    grDevices::png(files[k], width = flat[[k]]$width, height = flat[[k]]$height, units = "in",
                   res = 192)
    print(flat[[k]]$plot)
    grDevices::dev.off()
    file.exists(files[k])
  }, mc.cores = cores, mc.preschedule = FALSE)
  if (!all(vapply(drawn, isTRUE, TRUE)))
    analysis_error("a figure of the report could not be drawn: ",
                   paste(Filter(function(d) !isTRUE(d), drawn), collapse = "; "))
  k <- 0
  name <- function(list) lapply(list, function(f) {
    k <<- k + 1
    c(f, file = files[k])
  })
  list(targets = name(figures$targets), comparison = name(figures$comparison),
       local = name(figures$local), programs = lapply(figures$programs, name),
       notes = figures$notes, ranks = name(figures$ranks))
}

# Text of the runs (names, options, hosts, builds: what a study file, a run's record or its
# provenance gave) as it stands in the page's Markdown: each character that HTML or
# Markdown gives a meaning (a tag, emphasis, a table's bar, a link, math) as its numeric
# character reference, so that no text becomes markup or a script.
page_text <- function(text) {
  specials <- strsplit("&<>\\`*_{}[]()#+!|~^$\"'", "")[[1]]
  vapply(text, function(one) {
    if (is.na(one)) return(NA_character_)
    characters <- strsplit(one, "")[[1]]
    special <- characters %in% specials
    characters[special] <- sprintf("&#%d;", vapply(characters[special], utf8ToInt, 0))
    paste(characters, collapse = "")
  }, "", USE.NAMES = FALSE)
}
# (a run's options stand in code, where Markdown is literal: they are left as they are)
page_columns <- c("program", "target", "target_name", "target_parameters", "variant", "folder",
                  "verdict", "failed_checks", "kind", "engine", "job_id", "host", "platform",
                  "build", "missing")
as_page_text <- function(frame) {
  for (column in intersect(page_columns, names(frame))) frame[[column]] <- page_text(frame[[column]])
  frame
}

# A table of the report, written into the page: `cells` a data frame of the cells' text (a
# line of HTML: page text, links, <br>, <small>), `headings` in words (page text), `right` the columns
# aligned right, `keys` per column that sorts by number its numbers (a list of numeric
# vectors, NULL for a column sorted by its text), `id` the table's element. Up to
# largest_plain_table rows it is a plain table; a longer one sorts by the column whose
# heading is clicked and filters by a search box, all its rows on the page in the order
# given until then (a DT widget, whose scripts and styles the page embeds: it opens with
# no network). Cells wrap, so that no table is wider than the page.
largest_plain_table <- 20
page_table <- function(cells, headings, right = rep(FALSE, length(headings)), keys = list(), id) {
  cells <- as.data.frame(lapply(cells, as.character), stringsAsFactors = FALSE)
  headings <- unname(headings)
  if (nrow(cells) <= largest_plain_table) {
    # an HTML table as it is (a raw block, which pandoc leaves alone), without the
    # columns' widths that pandoc would give a pipe table from its dashes: the browser
    # sizes each column to its content
    align <- ifelse(right, " style=\"text-align: right\"", "")
    row <- function(tag, texts) paste0("<tr>", paste0("<", tag, align, ">", texts, "</", tag, ">",
                                                      collapse = ""), "</tr>")
    body <- if (nrow(cells)) vapply(seq_len(nrow(cells)), function(k) row("td", unlist(cells[k, ])), "")
    cat("\n```{=html}\n<table id=\"", id, "\" class=\"table table-condensed\">\n<thead>",
        row("th", headings), "</thead>\n<tbody>\n", paste0(body, "\n"), "</tbody>\n</table>\n```\n\n",
        sep = "")
    return(invisible())
  }
  keys <- c(keys, vector("list", length(headings) - length(keys)))
  sorted <- which(!vapply(keys, is.null, TRUE))
  shown <- ncol(cells)
  data <- if (length(sorted)) cbind(cells, as.data.frame(keys[sorted], col.names = paste0("key", sorted)))
          else cells
  hidden <- shown + seq_along(sorted) - 1
  definitions <- c(
    if (length(hidden)) list(list(targets = hidden, visible = FALSE, searchable = FALSE)),
    if (any(right)) list(list(targets = which(right) - 1, className = "dt-right")),
    lapply(seq_along(sorted), function(k) list(targets = sorted[k] - 1, orderData = hidden[k])))
  widget <- DT::datatable(data, colnames = c(headings, names(data)[-seq_len(shown)]), escape = FALSE,
                          rownames = FALSE, elementId = id, class = "display compact",
                          options = list(paging = FALSE, info = FALSE, autoWidth = FALSE,
                                         order = list(), columnDefs = definitions))
  printed <- knitr::knit_print(widget)
  knitr::knit_meta_add(attr(printed, "knit_meta"))
  cat("\n", printed, "\n\n", sep = "")
}

render_report <- function(results, study, runs, summary, local, curves, cores = 1,
                          ranks = list()) {
  work <- tempfile("report-")
  dir.create(work)
  on.exit(unlink(work, recursive = TRUE))
  page <- file.path(work, "report.Rmd")
  file.copy(file.path(script_directory, "report.Rmd"), page)
  environment <- new.env(parent = globalenv())
  environment$study <- page_text(study)
  # the title stands in a double-quoted YAML string of the page's header
  environment$study_title <- gsub('(["\\])', "\\\\\\1", environment$study)
  # the page counts, ranks and draws each run once: a swept run taken from its variant's
  # runs is in the responses alone
  own <- !taken_runs(runs)
  responses <- sweep_responses(results, runs)
  if (!all(own))
    runs <- structure(runs[own, ], reference = attr(runs, "reference"),
                      pictures = attr(runs, "pictures"))
  environment$runs <- as_page_text(runs)
  environment$summary <- as_page_text(summary[!taken_runs(summary), ])
  environment$study_reference <- page_text(attr(runs, "reference"))
  figures <- draw_figures(report_figures(runs, local, curves, ranks[own]), work, cores)
  names(figures$programs) <- page_text(names(figures$programs))
  names(figures$notes) <- page_text(names(figures$notes))
  environment$figures <- figures
  environment$responses <- draw_responses(responses, work)
  rmarkdown::render(page, output_file = "report.html", output_dir = work,
                    intermediates_dir = work, knit_root_dir = work, envir = environment,
                    quiet = TRUE)
  file.copy(file.path(work, "report.html"), file.path(results, "report.html.tmp"),
            overwrite = TRUE)
  file.rename(file.path(results, "report.html.tmp"), file.path(results, "report.html"))
}
