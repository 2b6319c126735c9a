# Chain diagnostics of one results folder, through posterior's estimators, and the verdict.
#
# One warm-up rule holds for every statistic, test and verdict: each chain's first W states
# are dropped and the rest, the retained draws, enter every figure below. Only the count of
# states at the start, and the pictures of the start, look at the whole chain.

coordinate_names <- function(results) colnames(results$chains[[1]])

# The default warm-up: a tenth of each chain (10000 of 100000 states, 1000 of ex2-change3's
# 10000). The chains start far out (uniform on [0, 15) on the line, [0, 20)^2 in the plane),
# where a scale that grows with the distance makes most proposals fail: the longest stays
# at the start seen are 1135 states (ex4-c1, seed 1) and 709 (ex4-kernel2-1, seed 12345), a
# tenth of what a tenth drops, and the walk from the start to the bulk takes tens of states
# more. Dropping a tenth costs 5% in Monte Carlo error.
default_warmup <- function(chain_length) floor(chain_length / 10)

# The states dropped from each chain: `requested` when given, else the default. At least
# 100 states must remain (on chains shorter than 112 states, all but the default warm-up).
warmup_of <- function(results, requested = NULL) {
  n <- nrow(results$chains[[1]])
  warmup <- if (is.null(requested)) default_warmup(n) else requested
  least <- min(100, n - default_warmup(n))
  if (n - warmup < least)
    analysis_error("a warm-up of ", warmup, " states leaves ", max(0, n - warmup), " of the ",
                   n, " states of each chain in ", results$folder, "; at least ", least,
                   " must remain")
  warmup
}

# The retained draws as an iteration x chain matrix of one coordinate.
retained_matrix <- function(results, coordinate, warmup) {
  vapply(results$chains, function(chain) chain[(warmup + 1):nrow(chain), coordinate],
         numeric(nrow(results$chains[[1]]) - warmup))
}

# Autocorrelation of a series at lags 0 to `lags`, through the fast Fourier transform (the
# series padded with zeros beyond the longest lag, so no lag wraps around).
autocorrelation <- function(x, lags) {
  n <- length(x)
  x <- x - mean(x)
  padded <- c(x, numeric(stats::nextn(n + lags) - n))
  power <- Mod(stats::fft(padded))^2
  covariance <- Re(stats::fft(power, inverse = TRUE))[seq_len(lags + 1)]
  covariance / covariance[1]
}

# Below this autocorrelation two states are treated as independent by the KS test.
negligible_autocorrelation <- 0.01

# The lag at which the KS test takes its draws: the first lag at which the autocorrelation,
# averaged over the chains, is below 0.01 for both the state and its distance from the
# median (the second follows the spread, which is what the tails of a distribution show);
# at most a tenth of the retained draws.
ks_lag <- function(draws) {
  n <- nrow(draws)
  limit <- max(1, floor(n / 10))
  average <- function(transform) rowMeans(matrix(apply(draws, 2, function(x) {
    a <- autocorrelation(transform(x), limit)
    if (all(is.finite(a))) a[-1] else rep(1, limit)
  }), nrow = limit))
  worst <- pmax(average(identity), average(function(x) abs(x - stats::median(x))))
  below <- which(worst < negligible_autocorrelation)
  if (length(below)) below[1] else limit
}

# posterior's rank-normalised split R-hat and bulk ESS with the ranks formed once: rhat is
# the larger of rhat_basic on the normal scores of the draws and of their distance from the
# median, ess_bulk is ess_basic on the first (the same values as posterior's rhat and
# ess_bulk, whose definitions these are), and tail ESS from posterior's ess_tail.
pooled_convergence <- function(draws) {
  if (!all(is.finite(draws))) return(list(rhat = NA_real_, ess_bulk = NA_real_, ess_tail = NA_real_))
  scores <- posterior::z_scale(draws)
  folded <- posterior::z_scale(abs(draws - stats::median(draws)))
  list(rhat = safe(function(x) max(posterior::rhat_basic(x), posterior::rhat_basic(folded)),
                   scores),
       ess_bulk = safe(posterior::ess_basic, scores),
       ess_tail = safe(posterior::ess_tail, draws))
}

# The Kolmogorov-Smirnov distance sup |F_n - F| of the retained draws taken every `lag`
# states (each column a chain, pooled), from the distribution `cdf`, with the asymptotic
# p-value for independent draws. The p-value is approximate: the draws are treated as
# independent, which holds to an autocorrelation below 0.01 at the lag, and rejected
# proposals repeat states, so ties are possible; the distance itself is exact with ties.
ks_test <- function(draws, cdf, lag) {
  kept <- as.vector(draws[seq(1, nrow(draws), by = lag), , drop = FALSE])
  test <- suppressWarnings(stats::ks.test(kept, cdf, exact = FALSE))
  list(distance = unname(test$statistic), p_value = test$p.value, draws = length(kept),
       lag = lag)
}

# Share of states in each mode of a two-mode target: below the valley (5 in ex2-change3),
# and at or above it.
mode_shares <- function(draws, split = 5) {
  c(share_mode_0 = mean(draws < split), share_mode_10 = mean(draws >= split))
}

safe <- function(f, x) {
  value <- suppressWarnings(tryCatch(f(x), error = function(e) NA_real_))
  if (length(value) != 1 || !is.finite(value)) NA_real_ else value
}

# Acceptance rate of chain k: the console log's acceptance line.
chain_acceptance <- function(results, k) {
  from_log <- results$log$chain_acceptance
  if (length(from_log) >= k) list(rate = from_log[k], source = "log")
  else list(rate = NA_real_, source = "")
}

# How many states a chain spends at its start before its first accepted move (the chain's
# length when it never moves), over the whole chain.
states_at_start <- function(chain) {
  moved <- which(rowSums(chain != matrix(chain[1, ], nrow(chain), ncol(chain),
                                         byrow = TRUE)) > 0)
  if (length(moved)) moved[1] - 1L else nrow(chain)
}

diagnostic_columns <- c(
  "program", "kind", "chain", "coordinate", "warmup", "draws", "mean", "sd", "target_mean",
  "target_sd", "mcse_mean", "mcse_sd", "z_mean", "z_sd", "ess_mean", "rhat", "ess_bulk",
  "ess_tail", "acceptance_rate", "acceptance_source", "states_at_start", "ks_lag",
  "ks_draws", "ks_distance", "ks_p_value", "share_mode_0", "share_mode_10", "msjd",
  "ess_bulk_per_1000", "ess_tail_per_1000", "chain_seconds", "ess_bulk_per_second",
  "ess_tail_per_second")

# The quantile check's columns: z = (quantile - target quantile) / MCSE of the quantile at
# each checked probability, in tables of a run whose record names a target.
quantile_columns <- paste0("z_q", 100 * checked_probabilities)
target_columns <- c("target", "check", quantile_columns)

# A chain's quantile z-scores against the marginal's quantiles (posterior's quantile2 and
# mcse_quantile, which reads the quantile's error off the ESS of its indicator).
quantile_z <- function(x, marginal) {
  z <- rep(NA_real_, length(checked_probabilities))
  if (all(is.finite(x))) {
    estimates <- posterior::quantile2(x, checked_probabilities, names = FALSE)
    mcse <- vapply(checked_probabilities,
                   function(p) safe(function(y) posterior::mcse_quantile(y, p), x), 0)
    z <- (estimates - marginal$quantile(checked_probabilities)) / mcse
  }
  setNames(as.list(z), quantile_columns)
}

# The processor seconds of the five chains, from the run report's phase times.
chain_seconds <- function(results) {
  lines <- results$report$timings
  times <- regmatches(lines, regexec(paste0(
    "^it takes ([0-9.]+) seconds to generate the (first|second|third|fourth|fifth) ",
    "Markov Chain$"), lines))
  times <- Filter(length, times)
  if (length(times) != length(results$chains)) return(NA_real_)
  sum(vapply(times, function(m) as.numeric(m[2]), numeric(1)))
}

# Mean squared jump distance of a chain: the mean of the squared steps between consecutive
# retained draws (rejected proposals count as steps of length zero).
msjd <- function(x) mean(diff(x)^2)

# One row per chain and coordinate, then one row per coordinate over all chains ("all"),
# all of them from the retained draws.
diagnostics_table <- function(results, warmup) {
  target <- results$target
  columns <- if (target$default) diagnostic_columns else c(diagnostic_columns, target_columns)
  seconds <- chain_seconds(results)
  rows <- list()
  row <- function(chain, coordinate, values) {
    marginal <- target$coordinates[[coordinate]]
    base <- setNames(as.list(rep(NA, length(columns))), columns)
    base[c("program", "kind", "chain", "coordinate", "warmup", "target_mean", "target_sd",
           "acceptance_source")] <- list(results$program, results$kind, chain, coordinate,
                                         warmup, marginal$mean, marginal$sd, "")
    if (!target$default) base[c("target", "check")] <- list(target$label, marginal$check)
    modifyList(base, values)
  }
  for (coordinate in coordinate_names(results)) {
    marginal <- target$coordinates[[coordinate]]
    draws <- retained_matrix(results, coordinate, warmup)
    for (k in seq_along(results$chains)) {
      x <- draws[, k]
      mcse_mean <- safe(posterior::mcse_mean, x)
      mcse_sd <- safe(posterior::mcse_sd, x)
      acceptance <- chain_acceptance(results, k)
      # posterior's mcse_mean is sd / sqrt(ess_mean), so the ESS of the mean follows from it
      values <- list(draws = length(x), mean = mean(x), sd = sd(x),
                     mcse_mean = mcse_mean, mcse_sd = mcse_sd,
                     z_mean = (mean(x) - marginal$mean) / mcse_mean,
                     z_sd = (sd(x) - marginal$sd) / mcse_sd,
                     ess_mean = (sd(x) / mcse_mean)^2,
                     acceptance_rate = acceptance$rate,
                     acceptance_source = acceptance$source,
                     states_at_start = states_at_start(results$chains[[k]]),
                     msjd = msjd(x))
      if (!is.null(marginal$split)) values <- c(values, as.list(mode_shares(x, marginal$split)))
      # a coordinate checked by its quantiles has no z of its mean and sd
      if (marginal$check == "quantiles")
        values <- c(modifyList(values, list(z_mean = NA_real_, z_sd = NA_real_)),
                    quantile_z(x, marginal))
      rows[[length(rows) + 1]] <- row(as.character(k), coordinate, values)
    }
    finite <- all(is.finite(draws))
    ks <- if (finite) ks_test(draws, marginal$cdf, ks_lag(draws))
          else list(distance = NA_real_, p_value = NA_real_, draws = NA_real_, lag = NA_real_)
    convergence <- pooled_convergence(draws)
    rates <- vapply(seq_along(results$chains),
                    function(k) chain_acceptance(results, k)$rate, numeric(1))
    values <- list(draws = length(draws), mean = mean(draws), sd = sd(as.vector(draws)),
                   mcse_mean = safe(posterior::mcse_mean, draws),
                   rhat = convergence$rhat, ess_bulk = convergence$ess_bulk,
                   ess_tail = convergence$ess_tail,
                   acceptance_rate = mean(rates),
                   acceptance_source = if (anyNA(rates)) "" else "mean of chains",
                   ks_lag = ks$lag, ks_draws = ks$draws, ks_distance = ks$distance,
                   ks_p_value = ks$p_value,
                   msjd = mean(apply(draws, 2, msjd)),
                   ess_bulk_per_1000 = 1000 * convergence$ess_bulk / length(draws),
                   ess_tail_per_1000 = 1000 * convergence$ess_tail / length(draws),
                   chain_seconds = seconds,
                   ess_bulk_per_second = convergence$ess_bulk / seconds,
                   ess_tail_per_second = convergence$ess_tail / seconds)
    if (!is.null(marginal$split))
      values <- c(values, as.list(mode_shares(as.vector(draws), marginal$split)))
    rows[[length(rows) + 1]] <- row("all", coordinate, values)
  }
  table <- do.call(rbind, lapply(rows, function(r) as.data.frame(r, stringsAsFactors = FALSE)))
  rownames(table) <- NULL
  table
}

# The checks of the verdict, each with its band and its chance of a false alarm for a
# correct sampler. z-scores are treated as standard normal, which holds when the MCSE rests
# on an ESS of a few hundred or more (the least-ESS check asks for more).
z_band <- 4
start_allowance <- 50
rhat_band <- 1.01
least_ess <- 2000

# The checks for `target`'s coordinates: the mean and sd checks for those checked by their
# moments, the quantile check in their place for the others (a heavy tail: see check_of).
verdict_checks <- function(warmup, chains, target) {
  by_quantiles <- vapply(target$coordinates, function(m) m$check == "quantiles", TRUE)
  moments <- names(target$coordinates)[!by_quantiles]
  quantiles <- names(target$coordinates)[by_quantiles]
  scope <- if (length(quantiles)) paste0("for every chain of ", paste(moments, collapse = ", "))
           else "for every chain and coordinate"
  per_chain <- chains * length(moments)
  checks <- list()
  if (length(moments)) checks <- list(
    mean = list(title = "chain means", band = sprintf(
      "|mean - target mean| < %d MCSE (posterior's mcse_mean) %s", z_band, scope),
      chance = sprintf("P(|z| >= 4) = 6.3e-5 per chain and coordinate, %.1e for the %d",
                       1 - (1 - 6.33e-5)^per_chain, per_chain)),
    sd = list(title = "chain sds", band = sprintf(
      "|sd - target sd| < %d MCSE of the sd (posterior's mcse_sd) %s", z_band, scope),
      chance = sprintf("6.3e-5 per chain and coordinate, %.1e for the %d",
                       1 - (1 - 6.33e-5)^per_chain, per_chain)))
  if (length(quantiles)) {
    per_quantile <- length(checked_probabilities) * chains * length(quantiles)
    why <- unique(unlist(lapply(target$coordinates[quantiles], `[[`, "why")))
    checks$quantile <- list(title = "quantiles", band = sprintf(paste0(
      "|quantile - target quantile| < %d MCSE (posterior's mcse_quantile) at %s%% for every ",
      "chain of %s, in place of the mean and sd checks: %s"), z_band,
      paste(100 * checked_probabilities, collapse = ", "), paste(quantiles, collapse = ", "),
      paste(why, collapse = "; ")),
      chance = sprintf("6.3e-5 per quantile, chain and coordinate, at most %.1e for the %d",
                       per_quantile * 6.33e-5, per_quantile))
  }
  c(checks, list(
    start = list(title = "stuck start", band = sprintf(
      "no chain stays at its start for more than %d states (the warm-up of %d, at least %d)",
      max(warmup, start_allowance), warmup, start_allowance),
      chance = sprintf(paste0(
        "(1 - a)^%d per chain for a start whose local acceptance is a: %.0e for a = %s"),
        max(warmup, start_allowance), (1 - 0.001)^max(warmup, start_allowance),
        "0.001 (about the estimate 20 to 30 out with tail (1 + r)^2)")),
    rhat = list(title = "R-hat", band = sprintf(
      "rank-normalised split R-hat below %.2f for every coordinate", rhat_band),
      chance = paste0("R-hat^2 - 1 is about (10 / ESS) chi^2_9 / 9 over ten half-chains, so ",
                      "P(R-hat >= 1.01) = P(chi^2_9 > 0.0181 ESS): 3.6e-5 at bulk ESS 2000, ",
                      "below 1e-12 at 5000")),
    ess = list(title = "least ESS", band = sprintf(
      "bulk and tail ESS of the pooled chains at least %d for every coordinate", least_ess),
      chance = paste0("not a test: it asks for enough draws that the bands above hold; ",
                      "a correct sampler that mixes slowly fails it and needs longer chains"))))
}

largest_abs <- function(values) if (length(values)) max(abs(values)) else NA_real_

# The verdict: for each check whether it passed and which chains and coordinates failed it.
# Rows whose check is "quantiles" take the quantile check in place of the mean and sd checks.
mixing_verdict <- function(table, warmup = table$warmup[1]) {
  chains <- table[table$chain != "all", ]
  pooled <- table[table$chain == "all", ]
  name <- function(rows) if (nrow(rows)) paste0("chain ", rows$chain, " ", rows$coordinate)
                         else character()
  by_quantiles <- if (is.null(chains$check)) rep(FALSE, nrow(chains))
                  else chains$check %in% "quantiles"
  quantile_z <- as.matrix(chains[by_quantiles, intersect(quantile_columns, names(chains)),
                                 drop = FALSE])
  failing <- list(
    mean = !by_quantiles & with(chains, !is.finite(z_mean) | abs(z_mean) >= z_band),
    sd = !by_quantiles & with(chains, !is.finite(z_sd) | abs(z_sd) >= z_band),
    quantile = by_quantiles,
    start = chains$states_at_start > max(warmup, start_allowance))
  failing$quantile[by_quantiles] <- rowSums(!is.finite(quantile_z) | abs(quantile_z) >= z_band) > 0
  failures <- lapply(failing, function(flags) name(chains[which(flags), ]))
  stuck <- unique(chains$chain[which(failing$start)])
  failures$start <- if (length(stuck)) paste0("chain ", stuck) else character()
  failures$rhat <- pooled$coordinate[!is.finite(pooled$rhat) | pooled$rhat >= rhat_band]
  failures$ess <- pooled$coordinate[!is.finite(pooled$ess_bulk) | !is.finite(pooled$ess_tail) |
                                      pmin(pooled$ess_bulk, pooled$ess_tail) < least_ess]
  list(pass = all(lengths(failures) == 0), failures = failures,
       worst_z_mean = largest_abs(chains$z_mean[!by_quantiles]),
       worst_z_sd = largest_abs(chains$z_sd[!by_quantiles]),
       worst_z_quantile = largest_abs(quantile_z),
       worst_rhat = max(pooled$rhat), least_ess = min(pooled$ess_bulk, pooled$ess_tail),
       longest_start = max(chains$states_at_start))
}

# One line per check: its outcome and figure, then the failing chains and coordinates.
verdict_lines <- function(table, results) {
  warmup <- table$warmup[1]
  verdict <- mixing_verdict(table)
  target <- results$target
  checks <- verdict_checks(warmup, length(results$chains), target)
  figure <- c(mean = sprintf("largest |z| %.2f", verdict$worst_z_mean),
              sd = sprintf("largest |z| %.2f", verdict$worst_z_sd),
              quantile = sprintf("largest |z| %.2f", verdict$worst_z_quantile),
              start = sprintf("longest %d states", as.integer(verdict$longest_start)),
              rhat = sprintf("largest %.4f", verdict$worst_rhat),
              ess = sprintf("least %.0f", verdict$least_ess))
  outcome <- function(check) if (length(verdict$failures[[check]])) "FAILS" else "passes"
  lines <- c(sprintf("Verdict: %s", if (verdict$pass) "the chains pass every check"
                     else paste0("FAILED: ", paste(unlist(lapply(names(checks), function(check)
                       if (length(verdict$failures[[check]]))
                         paste0(checks[[check]]$title, " (",
                                paste(verdict$failures[[check]], collapse = ", "), ")"))),
                       collapse = "; "))))
  for (check in names(checks))
    lines <- c(lines, sprintf("  %-11s %-6s %-20s band: %s", checks[[check]]$title,
                              outcome(check), figure[[check]], checks[[check]]$band),
               sprintf("  %-11s %-6s %-20s false alarm: %s", "", "", "",
                       checks[[check]]$chance))
  if (target$default)
    return(c(lines, sprintf("Every chain's mean within 4 MCSE of %s: %s (largest |z| %.2f)",
                            format(target$coordinates[[1]]$mean),
                            if (length(verdict$failures$mean)) "no" else "yes",
                            verdict$worst_z_mean)))
  c(lines,
    if (!is.null(checks$mean))
      sprintf("Every chain's mean within 4 MCSE of the target's: %s (largest |z| %.2f)",
              if (length(verdict$failures$mean)) "no" else "yes", verdict$worst_z_mean),
    if (!is.null(checks$quantile))
      sprintf("Every chain's quantiles within 4 MCSE of the target's: %s (largest |z| %.2f)",
              if (length(verdict$failures$quantile)) "no" else "yes", verdict$worst_z_quantile))
}

write_diagnostics_csv <- function(table, path) {
  utils::write.csv(table, path, row.names = FALSE, na = "")
}

format_table <- function(table, columns, digits) {
  shown <- table[, columns]
  for (column in columns) {
    value <- shown[[column]]
    if (!is.character(value)) {
      value <- as.numeric(value)
      shown[[column]] <- ifelse(is.na(value), "-", formatC(value, digits = digits[[column]],
                                                            format = "f"))
    }
  }
  header <- columns
  widths <- pmax(nchar(header), vapply(shown, function(v) max(nchar(v)), numeric(1)))
  line <- function(cells) paste(mapply(formatC, cells, width = widths), collapse = "  ")
  c(line(header), apply(shown, 1, line))
}

# A state that is NaN or infinite is a fault of the run; it is named, and every statistic
# of its chain that it enters is missing.
non_finite_lines <- function(results) {
  counts <- vapply(results$chains, function(chain) sum(!is.finite(chain)), 0)
  lines <- sprintf("xlist%d holds %d non-finite value(s)", seq_along(counts), counts)
  c(lines[counts > 0], if (any(counts > 0)) "")
}

# What was dropped, in one sentence.
warmup_line <- function(results, warmup) {
  n <- nrow(results$chains[[1]])
  sprintf(paste0("Warm-up: the first %d of each chain's %d states dropped (%s); every ",
                 "statistic, test and verdict uses the remaining %d; the states at the start ",
                 "and the start panels look at the whole chain"),
          warmup, n, if (warmup == default_warmup(n)) "the default, a tenth"
                     else "set with --warmup", n - warmup)
}

# The target in words: one line for the programs' own targets, else its name, parameters and
# definition, then each coordinate's moments and check.
target_lines <- function(target) {
  if (target$default)
    return(sprintf("Target of each coordinate: %s, mean %s, sd %.4f", target$coordinates[[1]]$name,
                   format(target$coordinates[[1]]$mean), target$coordinates[[1]]$sd))
  moment <- function(value) if (is.na(value)) "undefined" else if (is.infinite(value)) "infinite"
                            else format(signif(value, 6))
  c(paste0("Target (from run.json): ", target$label, ", ", target$title),
    vapply(names(target$coordinates), function(coordinate) {
      m <- target$coordinates[[coordinate]]
      paste0("  ", coordinate, ": mean ", moment(m$mean), ", sd ", moment(m$sd), ", checked by ",
             if (m$check == "moments") "its mean and sd"
             else paste0("its quantiles at ", paste(100 * checked_probabilities, collapse = ", "),
                         "% (", paste(vapply(m$quantile(checked_probabilities),
                                             function(q) format(signif(q, 6)), ""),
                                      collapse = ", "), ")"),
             "; KS against its distribution function")
    }, ""))
}

# The readable form of the table, with the run's facts and the verdict.
diagnostics_text <- function(results, table) {
  target <- results$target
  warmup <- table$warmup[1]
  lines <- c(
    paste0("Results folder: ", results$folder),
    paste0("Program: ", results$program,
           if (results$known_program) "" else " (not a program name: kind read from the files)"),
    paste0("Kind: ", kind_title(results)),
    target_lines(target),
    paste0("Chains: ", length(results$chains), " of ", nrow(results$chains[[1]]), " states each"),
    warmup_line(results, warmup),
    sprintf("Adaptation run: acceptance %.3f%%, final beta %s",
            100 * results$log$adaptation_acceptance, format(results$log$final_beta)),
    "",
    non_finite_lines(results),
    "Per chain (retained draws; z = (mean - target) / MCSE, z_sd = (sd - target sd) / MCSE of the sd):")
  per_chain <- c("chain", "coordinate", "draws", "mean", "sd", "mcse_mean", "z_mean",
                 "mcse_sd", "z_sd", "ess_mean", "acceptance_rate", "states_at_start")
  pooled_columns <- c("chain", "coordinate", "draws", "mean", "sd", "mcse_mean", "rhat",
                      "ess_bulk", "ess_tail", "ks_lag", "ks_draws", "ks_distance",
                      "ks_p_value")
  if (any(vapply(target$coordinates, function(m) !is.null(m$split), TRUE))) {
    per_chain <- c(per_chain, "share_mode_0", "share_mode_10")
    pooled_columns <- c(pooled_columns, "share_mode_0", "share_mode_10")
  }
  if (any(vapply(target$coordinates, function(m) m$check == "quantiles", TRUE)))
    per_chain <- c(per_chain, quantile_columns)
  efficiency_columns <- c("chain", "coordinate", "ess_bulk_per_1000", "ess_tail_per_1000",
                          "chain_seconds", "ess_bulk_per_second", "ess_tail_per_second",
                          "msjd", "acceptance_rate")
  digits <- list(msjd = 4, ess_bulk_per_1000 = 1, ess_tail_per_1000 = 1, chain_seconds = 3,
                 ess_bulk_per_second = 0, ess_tail_per_second = 0,
                 draws = 0, states_at_start = 0, mean = 4, sd = 4, mcse_mean = 4,
                 mcse_sd = 4, z_mean = 2, z_sd = 2, ess_mean = 0, acceptance_rate = 5,
                 rhat = 4, ess_bulk = 0, ess_tail = 0, ks_lag = 0, ks_draws = 0,
                 ks_distance = 4, ks_p_value = 4, share_mode_0 = 4, share_mode_10 = 4,
                 z_q5 = 2, z_q25 = 2, z_q50 = 2, z_q75 = 2, z_q95 = 2)
  lines <- c(lines, paste0("  ", format_table(table[table$chain != "all", ], per_chain, digits)),
             "", "All chains (rank-normalised split R-hat, bulk and tail ESS, KS test):",
             paste0("  ", format_table(table[table$chain == "all", ], pooled_columns, digits)),
             paste0("  KS: the retained draws every ks_lag states, the first lag at which the ",
                    "autocorrelation (mean over"),
             paste0("  the chains, of the state and of its distance from the median) is below ",
                    negligible_autocorrelation, "; the p-value is approximate,"),
             "  for independent draws, which these are to that autocorrelation.",
             "", paste0("Efficiency (retained draws; ESS per second of the five chains' ",
                        "processor time in the run report, warm-up included):"),
             paste0("  ", format_table(table[table$chain == "all", ], efficiency_columns,
                                       digits)),
             paste0("  msjd: mean squared jump distance, the mean over the chains (per chain ",
                    "in diagnostics.csv)"),
             "", verdict_lines(table, results))
  report <- results$report
  if (!is.null(report) && length(report$local_acceptance))
    lines <- c(lines, "", "Local acceptance estimates (run report):",
               paste0("  ", report$local_acceptance))
  lines
}
