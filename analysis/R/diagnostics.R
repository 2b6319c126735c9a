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
# each checked probability, on a chain's rows for the coordinates checked by quantiles, in
# tables of a run whose record names a target.
quantile_columns <- paste0("z_q", 100 * checked_probabilities)
target_columns <- c("target", "check", quantile_columns)

# The pooled quantile check's columns, on the rows of all chains for every coordinate and in
# every table: z = (share of the draws below the target's quantile - its probability) / MCSE
# of that share. It is the quantile check read on the probability's side, where its error
# is that of a mean of indicators (bounded, so normal at these lengths), and it holds where
# the quantile's own error does not: at a quantile in a valley of the density (the two-mode
# targets' median) a sample quantile jumps from one mode to the other.
probability_columns <- paste0("z_p", 100 * checked_probabilities)

# The pooled quantile z-scores of all chains (an iterations x chains matrix), each share's
# MCSE from posterior's mcse_mean on the indicators as an array.
probability_z <- function(draws, marginal) {
  z <- rep(NA_real_, length(checked_probabilities))
  if (all(is.finite(draws))) {
    quantiles <- marginal$quantile(checked_probabilities)
    z <- vapply(seq_along(quantiles), function(i) {
      below <- matrix(as.numeric(draws < quantiles[i]), nrow(draws))
      (mean(below) - checked_probabilities[i]) / safe(posterior::mcse_mean, below)
    }, 0)
  }
  setNames(as.list(z), probability_columns)
}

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
  columns <- c(diagnostic_columns, if (!target$default) target_columns, probability_columns)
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
    # the pooled check: the retained draws of all chains against the target, each figure's
    # MCSE from posterior on the chains as an array (iterations x chains); the mean and sd
    # where the coordinate is checked by its moments, the quantiles (on the probability's
    # side) for every coordinate
    mcse_mean <- safe(posterior::mcse_mean, draws)
    mcse_sd <- safe(posterior::mcse_sd, draws)
    by_moments <- marginal$check == "moments"
    values <- list(draws = length(draws), mean = mean(draws), sd = sd(as.vector(draws)),
                   mcse_mean = mcse_mean, mcse_sd = mcse_sd,
                   z_mean = if (by_moments) (mean(draws) - marginal$mean) / mcse_mean
                            else NA_real_,
                   z_sd = if (by_moments) (sd(as.vector(draws)) - marginal$sd) / mcse_sd
                          else NA_real_,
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
    values <- c(values, probability_z(draws, marginal))
    rows[[length(rows) + 1]] <- row("all", coordinate, values)
  }
  table <- do.call(rbind, lapply(rows, function(r) as.data.frame(r, stringsAsFactors = FALSE)))
  rownames(table) <- NULL
  table
}

# --- the joint check ---------------------------------------------------------------------

joint_columns <- c("functional", "statistic", "exact", "estimate", "mcse", "z", "draws")

# The functionals of both coordinates that the target defines (targets.R, `joint`), on the
# retained draws of all chains: each one's mean, and its sd and quantiles where they are
# given (the share below each exact quantile), against their exact values, with posterior's
# MCSE on the chains as an array (iterations x chains). No rows on the line. A non-finite value leaves every figure of its
# functional missing, which fails the check.
joint_table <- function(results, warmup) {
  rows <- list()
  functionals <- results$target$joint
  if (length(functionals)) {
    coordinates <- coordinate_names(results)
    x1 <- retained_matrix(results, coordinates[1], warmup)
    x2 <- retained_matrix(results, coordinates[2], warmup)
    for (f in functionals) {
      values <- matrix(f$value(x1, x2), nrow(x1))
      finite <- all(is.finite(values))
      add <- function(statistic, exact, estimate, mcse) {
        if (!finite) estimate <- mcse <- NA_real_
        rows[[length(rows) + 1]] <<- data.frame(
          functional = f$name, statistic = statistic, exact = exact, estimate = estimate,
          mcse = mcse, z = (estimate - exact) / mcse, draws = length(values),
          stringsAsFactors = FALSE)
      }
      add("mean", f$mean, mean(values), safe(posterior::mcse_mean, values))
      if (!is.null(f$sd))
        add("sd", f$sd, sd(as.vector(values)), safe(posterior::mcse_sd, values))
      # its quantiles on the probability's side, as the pooled quantile check
      if (!is.null(f$quantile)) for (p in checked_probabilities) {
        below <- matrix(as.numeric(values < f$quantile(p)), nrow(values))
        add(paste0("below q", 100 * p), p, mean(below), safe(posterior::mcse_mean, below))
      }
    }
  }
  if (!length(rows))
    return(data.frame(functional = character(), statistic = character(), exact = numeric(),
                      estimate = numeric(), mcse = numeric(), z = numeric(),
                      draws = numeric(), stringsAsFactors = FALSE))
  do.call(rbind, rows)
}

# The joint table of a results folder, as its analysis wrote it beside diagnostics.csv.
joint_file <- "joint.csv"

# --- the verdict -------------------------------------------------------------------------

# Three outcomes: "pass"; "not enough draws" when every check of accuracy passes but the
# chains hold too few effective draws for the bands to hold (the least ESS, R-hat); "fail"
# when a check of accuracy is outside its band or a chain is stuck at its start, whatever
# the draws.
verdict_words <- c("pass", "not enough draws", "fail")
accuracy_checks <- c("mean", "sd", "quantile", "start", "pooled_mean", "pooled_sd",
                     "pooled_quantile", "joint")
draws_checks <- c("rhat", "ess")

# The bands. A z-score is read as standard normal, which holds when its MCSE rests on a few
# hundred effective draws or more: the least-ESS check asks for 400 per chain, so 2000 over
# five chains. The pooled and joint checks carry the test of accuracy, with the draws of all
# chains, band 4 (6.3e-5 per z-score for a normal z). A chain's own checks are there to name
# a chain that is stuck or wanders where the others are not, and its z-scores rest on a
# fifth of the draws, whose MCSE a rare long stay makes too small (over 50 chains of ex4-c1
# on the ridge the z-scores of x2's sd have an sd of 1.51 to 1.68), so their band is wider:
# 6, beyond which such z-scores fall with chance 7e-5 to 4e-4.
pooled_z_band <- 4
chain_z_band <- 6
start_allowance <- 50
rhat_band <- 1.01
least_ess_per_chain <- 400

least_ess_of <- function(chains) least_ess_per_chain * chains

# The checks for `target`'s coordinates, in the order of the verdict: the pooled checks of
# the mean, sd and quantiles, the joint check, a chain's checks of the same, the stuck
# start, R-hat and the least ESS. The chances are each check's false alarm for a correct
# sampler: measured over the calibration runs where those measured them (see the docs'
# verdict section), else for standard normal z-scores.
verdict_checks <- function(warmup, chains, target) {
  by_quantiles <- vapply(target$coordinates, function(m) m$check == "quantiles", TRUE)
  moments <- names(target$coordinates)[!by_quantiles]
  quantiles <- names(target$coordinates)[by_quantiles]
  every <- paste(names(target$coordinates), collapse = ", ")
  at <- paste(100 * checked_probabilities, collapse = ", ")
  normal <- function(band, count)
    sprintf("%.1e per z-score for normal z-scores, %.1e for the %d", 2 * stats::pnorm(-band),
            1 - (1 - 2 * stats::pnorm(-band))^count, count)
  checks <- list()
  if (length(moments)) checks <- c(checks, list(
    pooled_mean = list(title = "pooled means", band = sprintf(
      "|mean - target mean| < %d MCSE (posterior's mcse_mean on the chains as an array) for %s",
      pooled_z_band, paste(moments, collapse = ", ")),
      chance = normal(pooled_z_band, length(moments))),
    pooled_sd = list(title = "pooled sds", band = sprintf(
      "|sd - target sd| < %d MCSE of the sd (posterior's mcse_sd) for %s", pooled_z_band,
      paste(moments, collapse = ", ")), chance = normal(pooled_z_band, length(moments)))))
  checks$pooled_quantile <- list(title = "pooled quantiles", band = sprintf(
    paste0("|share below the target's quantile - its probability| < %d MCSE (posterior's ",
           "mcse_mean of the indicators) at %s%% for %s"), pooled_z_band, at, every),
    chance = normal(pooled_z_band, length(checked_probabilities) * length(target$coordinates)))
  if (length(target$joint)) {
    count <- sum(vapply(target$joint, function(f)
      1 + !is.null(f$sd) + if (is.null(f$quantile)) 0 else length(checked_probabilities), 0))
    checks$joint <- list(title = "joint", band = sprintf(
      "|figure - exact| < %d MCSE of the pooled draws for %s", pooled_z_band,
      paste(vapply(target$joint, function(f) paste0(f$name, " (", f$why, ")"), ""),
            collapse = "; ")), chance = normal(pooled_z_band, count))
  }
  per_chain <- chains * length(moments)
  scope <- if (length(quantiles)) paste0("for every chain of ", paste(moments, collapse = ", "))
           else "for every chain and coordinate"
  if (length(moments)) checks <- c(checks, list(
    mean = list(title = "chain means", band = sprintf(
      "|mean - target mean| < %d MCSE (posterior's mcse_mean) %s", chain_z_band, scope),
      chance = normal(chain_z_band, per_chain)),
    sd = list(title = "chain sds", band = sprintf(
      "|sd - target sd| < %d MCSE of the sd (posterior's mcse_sd) %s", chain_z_band, scope),
      chance = normal(chain_z_band, per_chain))))
  if (length(quantiles)) {
    why <- unique(unlist(lapply(target$coordinates[quantiles], `[[`, "why")))
    checks$quantile <- list(title = "chain quantiles", band = sprintf(paste0(
      "|quantile - target quantile| < %d MCSE (posterior's mcse_quantile) at %s%% for every ",
      "chain of %s, in place of the mean and sd checks: %s"), chain_z_band, at,
      paste(quantiles, collapse = ", "), paste(why, collapse = "; ")),
      chance = normal(chain_z_band, length(checked_probabilities) * chains * length(quantiles)))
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
      chance = paste0("not enough draws, never a fail: R-hat^2 - 1 is about (10 / ESS) ",
                      "chi^2_9 / 9 over ten half-chains, so P(R-hat >= 1.01) = ",
                      "P(chi^2_9 > 0.0181 ESS): 3.6e-5 at bulk ESS 2000")),
    ess = list(title = "least ESS", band = sprintf(
      "bulk and tail ESS of the pooled chains at least %d (%d per chain) for every coordinate",
      least_ess_of(chains), least_ess_per_chain),
      chance = paste0("not enough draws, never a fail: it asks for the draws at which the ",
                      "bands above hold; a correct sampler that mixes slowly needs longer chains"))))
}

largest_abs <- function(values) if (length(values)) max(abs(values)) else NA_real_

# The z-scores of the quantile (or probability) columns of `rows` as a matrix, a column per
# probability that the table holds (a table without them has no such check).
quantile_matrix <- function(rows, columns = quantile_columns) {
  present <- intersect(columns, names(rows))
  matrix(vapply(present, function(column) as.numeric(rows[[column]]), numeric(nrow(rows))),
         nrow(rows), dimnames = list(NULL, present))
}

# The chain length that would give the least ESS and R-hat asked for, from the run's own
# ESS per retained draw (ESS grows with the draws of a chain that mixes) and R-hat^2 - 1,
# which falls as 1 / ESS: the retained draws times the larger shortfall, plus the warm-up
# (a tenth of the chain when the run took the default), rounded up to two digits.
length_needed <- function(retained, warmup, least_ess, needed, rhat) {
  factor <- max(if (is.finite(least_ess) && least_ess < needed) needed / least_ess else 1,
                if (is.finite(rhat) && rhat >= rhat_band) (rhat^2 - 1) / (rhat_band^2 - 1) else 1)
  if (!is.finite(least_ess) || !is.finite(rhat) || least_ess <= 0) return(NA_real_)
  kept <- ceiling(retained * factor)
  total <- if (warmup == default_warmup(warmup + retained)) ceiling(kept * 10 / 9) else warmup + kept
  step <- 10^(floor(log10(total)) - 1)
  ceiling(total / step) * step
}

# The verdict of a diagnostics table and its joint table: the outcome, and for each check
# the chains, coordinates or functionals that failed it. Chain rows whose check is
# "quantiles" take the quantile check in place of the mean and sd checks; the pooled mean
# and sd are checked where a coordinate's check is "moments", its quantiles always.
mixing_verdict <- function(table, joint = NULL, warmup = table$warmup[1]) {
  chains <- table[table$chain != "all", ]
  pooled <- table[table$chain == "all", ]
  count <- length(unique(chains$chain))
  name <- function(rows) if (nrow(rows)) paste0("chain ", rows$chain, " ", rows$coordinate)
                         else character()
  out <- function(z, band) !is.finite(z) | abs(z) >= band
  quantiles_of <- function(rows) if (is.null(rows$check)) rep(FALSE, nrow(rows))
                                 else rows$check %in% "quantiles"
  by_quantiles <- quantiles_of(chains)
  chain_quantiles <- quantile_matrix(chains)
  failing <- list(
    mean = !by_quantiles & out(chains$z_mean, chain_z_band),
    sd = !by_quantiles & out(chains$z_sd, chain_z_band),
    quantile = by_quantiles & rowSums(out(chain_quantiles, chain_z_band)) > 0)
  failures <- lapply(failing, function(flags) name(chains[which(flags), ]))
  stuck <- unique(chains$chain[which(chains$states_at_start > max(warmup, start_allowance))])
  failures$start <- if (length(stuck)) paste0("chain ", stuck) else character()
  pooled_moments <- !quantiles_of(pooled)
  pooled_quantiles <- quantile_matrix(pooled, probability_columns)
  failures$pooled_mean <- pooled$coordinate[pooled_moments & out(pooled$z_mean, pooled_z_band)]
  failures$pooled_sd <- pooled$coordinate[pooled_moments & out(pooled$z_sd, pooled_z_band)]
  missed <- out(pooled_quantiles, pooled_z_band)
  failures$pooled_quantile <- unlist(lapply(which(rowSums(missed) > 0), function(i)
    paste0(pooled$coordinate[i], " at ",
           paste0(sub("^z_p", "", colnames(missed)[missed[i, ]]), "%", collapse = ", "))))
  if (is.null(failures$pooled_quantile)) failures$pooled_quantile <- character()
  failures$joint <- if (is.null(joint) || !nrow(joint)) character()
                    else paste(joint$functional, joint$statistic)[out(joint$z, pooled_z_band)]
  needed <- least_ess_of(count)
  least <- pmin(pooled$ess_bulk, pooled$ess_tail)
  failures$rhat <- pooled$coordinate[!is.finite(pooled$rhat) | pooled$rhat >= rhat_band]
  failures$ess <- pooled$coordinate[!is.finite(least) | least < needed]
  broken <- any(lengths(failures[accuracy_checks]) > 0)
  short <- any(lengths(failures[draws_checks]) > 0)
  least_ess <- suppressWarnings(min(least))
  worst_rhat <- suppressWarnings(max(pooled$rhat))
  list(outcome = if (broken) "fail" else if (short) "not enough draws" else "pass",
       pass = !broken && !short, short = short, failures = failures,
       worst_z_mean = largest_abs(chains$z_mean[!by_quantiles]),
       worst_z_sd = largest_abs(chains$z_sd[!by_quantiles]),
       worst_z_quantile = largest_abs(chain_quantiles[by_quantiles, , drop = FALSE]),
       worst_pooled_mean = largest_abs(pooled$z_mean[pooled_moments]),
       worst_pooled_sd = largest_abs(pooled$z_sd[pooled_moments]),
       worst_pooled_quantile = largest_abs(pooled_quantiles),
       worst_joint = if (is.null(joint)) NA_real_ else largest_abs(joint$z),
       worst_rhat = worst_rhat, least_ess = least_ess, needed_ess = needed,
       length_needed = if (short) length_needed(chains$draws[1], warmup, least_ess, needed,
                                                worst_rhat) else NA_real_,
       ess_per_draw = least_ess / (count * chains$draws[1]),
       longest_start = max(chains$states_at_start))
}

# The failing checks of a verdict, named: "pooled_quantile ess".
failed_check_names <- function(verdict) names(verdict$failures)[lengths(verdict$failures) > 0]

# What is short of the draws asked for, in words, with the chain length that would do.
shortfall_text <- function(verdict) {
  parts <- c(if (length(verdict$failures$ess))
               sprintf("least ESS %.0f of the %d the bands need (%s)", verdict$least_ess,
                       verdict$needed_ess, paste(verdict$failures$ess, collapse = ", ")),
             if (length(verdict$failures$rhat))
               sprintf("R-hat %.4f, not below %.2f (%s)", verdict$worst_rhat, rhat_band,
                       paste(verdict$failures$rhat, collapse = ", ")))
  paste0(paste(parts, collapse = "; "), "; ",
         if (is.finite(verdict$length_needed))
           sprintf("chains of about %s states would give them (%.3g effective draws per draw)",
                   format(verdict$length_needed, big.mark = "", scientific = FALSE),
                   verdict$ess_per_draw)
         else "no chain length can be estimated from these draws")
}

# The verdict in one line: its word, and what failed or is short.
verdict_summary <- function(verdict, checks) {
  failed <- unlist(lapply(intersect(names(checks), accuracy_checks), function(check)
    if (length(verdict$failures[[check]]))
      paste0(checks[[check]]$title, " (", paste(verdict$failures[[check]], collapse = ", "), ")")))
  switch(verdict$outcome,
         pass = "pass: every check passes",
         `not enough draws` = paste0("not enough draws: ", shortfall_text(verdict)),
         fail = paste0("fail: ", paste(failed, collapse = "; "),
                       if (verdict$short) paste0("; and not enough draws: ", shortfall_text(verdict))))
}

# One line per check: its outcome and figure, then the failing chains and coordinates.
verdict_lines <- function(table, results) {
  warmup <- table$warmup[1]
  verdict <- mixing_verdict(table, results$joint)
  target <- results$target
  checks <- verdict_checks(warmup, length(results$chains), target)
  largest <- function(value) sprintf("largest |z| %.2f", value)
  figure <- c(pooled_mean = largest(verdict$worst_pooled_mean),
              pooled_sd = largest(verdict$worst_pooled_sd),
              pooled_quantile = largest(verdict$worst_pooled_quantile),
              joint = largest(verdict$worst_joint),
              mean = largest(verdict$worst_z_mean), sd = largest(verdict$worst_z_sd),
              quantile = largest(verdict$worst_z_quantile),
              start = sprintf("longest %d states", as.integer(verdict$longest_start)),
              rhat = sprintf("largest %.4f", verdict$worst_rhat),
              ess = sprintf("least %.0f", verdict$least_ess))
  outcome <- function(check) if (length(verdict$failures[[check]])) "FAILS" else "passes"
  lines <- paste0("Verdict: ", verdict_summary(verdict, checks))
  for (check in names(checks))
    lines <- c(lines, sprintf("  %-16s %-6s %-20s band: %s", checks[[check]]$title,
                              outcome(check), figure[[check]], checks[[check]]$band),
               sprintf("  %-16s %-6s %-20s false alarm: %s", "", "", "",
                       checks[[check]]$chance))
  if (target$default)
    return(c(lines, sprintf("Every chain's mean within %d MCSE of %s: %s (largest |z| %.2f)",
                            chain_z_band, format(target$coordinates[[1]]$mean),
                            if (length(verdict$failures$mean)) "no" else "yes",
                            verdict$worst_z_mean)))
  c(lines,
    if (!is.null(checks$mean))
      sprintf("Every chain's mean within %d MCSE of the target's: %s (largest |z| %.2f)",
              chain_z_band, if (length(verdict$failures$mean)) "no" else "yes",
              verdict$worst_z_mean),
    if (!is.null(checks$quantile))
      sprintf("Every chain's quantiles within %d MCSE of the target's: %s (largest |z| %.2f)",
              chain_z_band, if (length(verdict$failures$quantile)) "no" else "yes",
              verdict$worst_z_quantile))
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

# The joint table in words, one block per functional (none on the line).
joint_lines <- function(joint) {
  if (is.null(joint) || !nrow(joint)) return(character())
  shown <- joint
  shown$check <- paste(shown$functional, shown$statistic)
  digits <- list(exact = 4, estimate = 4, mcse = 4, z = 2, draws = 0)
  c("Joint checks (the retained draws of all chains; z = (figure - exact) / MCSE):",
    paste0("  ", format_table(shown, c("check", "exact", "estimate", "mcse", "z", "draws"),
                              digits)), "")
}

# The readable form of the table, with the run's facts and the verdict.
diagnostics_text <- function(results, table) {
  target <- results$target
  warmup <- table$warmup[1]
  lines <- c(
    paste0("Results folder: ", results$folder),
    paste0("Program: ", results$program),
    paste0("Kind: ", kind_title(results)),
    target_lines(target),
    paste0("Chains: ", length(results$chains), " of ", nrow(results$chains[[1]]), " states each"),
    warmup_line(results, warmup),
    if (is.null(results$log$final_factor_text) || is.na(results$log$final_factor_text))
      sprintf("Adaptation run: acceptance %.3f%%, final beta %s",
              100 * results$log$adaptation_acceptance, format(results$log$final_beta))
    else
      sprintf("Adaptation run: acceptance %.3f%%, final factor L = %s (rows of its lower triangle; beta not adapted)",
              100 * results$log$adaptation_acceptance, results$log$final_factor_text),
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
             "", joint_lines(results$joint),
             verdict_lines(table, results))
  report <- results$report
  if (!is.null(report) && length(report$local_acceptance))
    lines <- c(lines, "", "Local acceptance estimates (run report):",
               paste0("  ", report$local_acceptance))
  lines
}
