# Chain diagnostics of one results folder, through posterior's estimators.

coordinate_names <- function(results) colnames(results$chains[[1]])

# The production chains as a posterior draws array: iteration x chain x coordinate.
chain_draws <- function(results) {
  chains <- results$chains
  values <- array(NA_real_, dim = c(nrow(chains[[1]]), length(chains), ncol(chains[[1]])),
                  dimnames = list(iteration = NULL, chain = seq_along(chains),
                                  variable = coordinate_names(results)))
  for (k in seq_along(chains)) values[, k, ] <- chains[[k]]
  posterior::as_draws_array(values)
}

# Kolmogorov-Smirnov distance sup |F_n - F| of the draws from the distribution `cdf`, with its
# asymptotic p-value for independent draws. Rejected proposals repeat states, so ties are
# expected; the distance is exact with ties and only the p-value assumes none.
ks_distance <- function(draws, cdf) {
  test <- suppressWarnings(stats::ks.test(draws, cdf, exact = FALSE))
  list(distance = unname(test$statistic), p_value = test$p.value, draws = length(draws))
}

# The draws of one chain that enter the KS distance: the first tenth discarded as warm-up,
# the rest thinned to about its effective sample size, since consecutive states of a
# Metropolis chain are strongly dependent and would make the distance look significant.
ks_sample <- function(chain) {
  kept <- chain[(floor(length(chain) / 10) + 1):length(chain)]
  ess <- safe(posterior::ess_basic, kept)
  step <- if (is.finite(ess) && ess >= 1) max(1, floor(length(kept) / ess)) else length(kept)
  kept[seq(1, length(kept), by = step)]
}

# Share of states in each mode of the two-mode target: below the valley at 5, and at or
# above it.
mode_shares <- function(draws, split = 5) {
  c(share_mode_0 = mean(draws < split), share_mode_10 = mean(draws >= split))
}

safe <- function(f, x) {
  value <- suppressWarnings(tryCatch(f(x), error = function(e) NA_real_))
  if (length(value) != 1 || !is.finite(value)) NA_real_ else value
}

# Acceptance rate of chain k: the console log's acceptance line, or for the last chain the
# run report's first line, where the log is missing.
chain_acceptance <- function(results, k) {
  from_log <- results$log$chain_acceptance
  if (length(from_log) >= k) return(list(rate = from_log[k], source = "log"))
  if (k == length(results$chains) && !is.null(results$report) &&
      !is.na(results$report$last_chain_acceptance))
    return(list(rate = results$report$last_chain_acceptance, source = "out"))
  list(rate = NA_real_, source = "")
}

# How many states a chain spends at its start before its first accepted move (the chain's
# length when it never moves). A start far out in the tails, where the scale is large and
# nearly every proposal is rejected, shows here, and explains a low ESS and a wide sd.
states_at_start <- function(chain) {
  moved <- which(rowSums(chain != matrix(chain[1, ], nrow(chain), ncol(chain),
                                         byrow = TRUE)) > 0)
  if (length(moved)) moved[1] - 1L else nrow(chain)
}

diagnostic_columns <- c(
  "program", "kind", "chain", "coordinate", "draws", "mean", "sd", "ess", "mcse_mean",
  "target_mean", "z_score", "rhat", "ess_bulk", "ess_tail", "acceptance_rate",
  "acceptance_source", "states_at_start", "ks_distance", "ks_p_value", "ks_draws",
  "share_mode_0", "share_mode_10")

# One row per chain and coordinate, then one row per coordinate over all chains ("all").
diagnostics_table <- function(results) {
  target <- target_of(results$kind)
  draws <- chain_draws(results)
  rows <- list()
  row <- function(chain, coordinate, values) {
    base <- setNames(as.list(rep(NA, length(diagnostic_columns))), diagnostic_columns)
    base$program <- results$program
    base$kind <- results$kind
    base$chain <- chain
    base$coordinate <- coordinate
    base$target_mean <- target$mean
    base$acceptance_source <- ""
    modifyList(base, values)
  }
  for (coordinate in coordinate_names(results)) {
    for (k in seq_along(results$chains)) {
      x <- results$chains[[k]][, coordinate]
      mcse <- safe(posterior::mcse_mean, x)
      acceptance <- chain_acceptance(results, k)
      values <- list(draws = length(x), mean = mean(x), sd = sd(x),
                     ess = safe(posterior::ess_mean, x), mcse_mean = mcse,
                     z_score = (mean(x) - target$mean) / mcse,
                     acceptance_rate = acceptance$rate,
                     acceptance_source = acceptance$source,
                     states_at_start = states_at_start(results$chains[[k]]))
      if (results$kind == "two_mode") values <- c(values, as.list(mode_shares(x, target$split)))
      rows[[length(rows) + 1]] <- row(as.character(k), coordinate, values)
    }
    pooled <- posterior::extract_variable_matrix(draws, coordinate)
    mcse <- safe(posterior::mcse_mean, pooled)
    ks <- ks_distance(unlist(lapply(seq_len(ncol(pooled)),
                                    function(k) ks_sample(pooled[, k]))), target$cdf)
    rates <- vapply(seq_along(results$chains),
                    function(k) chain_acceptance(results, k)$rate, numeric(1))
    values <- list(draws = length(pooled), mean = mean(pooled), sd = sd(as.vector(pooled)),
                   ess = safe(posterior::ess_mean, pooled), mcse_mean = mcse,
                   z_score = (mean(pooled) - target$mean) / mcse,
                   rhat = safe(posterior::rhat, pooled),
                   ess_bulk = safe(posterior::ess_bulk, pooled),
                   ess_tail = safe(posterior::ess_tail, pooled),
                   acceptance_rate = mean(rates),
                   acceptance_source = if (anyNA(rates)) "" else "mean of chains",
                   ks_distance = ks$distance, ks_p_value = ks$p_value, ks_draws = ks$draws)
    if (results$kind == "two_mode")
      values <- c(values, as.list(mode_shares(as.vector(pooled), target$split)))
    rows[[length(rows) + 1]] <- row("all", coordinate, values)
  }
  table <- do.call(rbind, lapply(rows, function(r) as.data.frame(r, stringsAsFactors = FALSE)))
  rownames(table) <- NULL
  table
}

# The two questions of a fixed-seed check: is every chain's mean within 4 Monte Carlo
# standard errors of the target mean, and is every rank-normalised split R-hat below 1.01?
mixing_verdict <- function(table) {
  chains <- table[table$chain != "all", ]
  pooled <- table[table$chain == "all", ]
  list(means_within_4_mcse = all(is.finite(chains$z_score)) && all(abs(chains$z_score) < 4),
       rhat_below_1_01 = all(is.finite(pooled$rhat)) && all(pooled$rhat < 1.01),
       worst_z = max(abs(chains$z_score)), worst_rhat = max(pooled$rhat))
}

write_diagnostics_csv <- function(table, path) {
  utils::write.csv(table, path, row.names = FALSE, na = "")
}

format_table <- function(table, columns, digits) {
  shown <- table[, columns]
  for (column in columns) {
    value <- shown[[column]]
    if (is.numeric(value)) {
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

# The readable form of the table, with the run's facts and the verdict.
diagnostics_text <- function(results, table) {
  target <- target_of(results$kind)
  verdict <- mixing_verdict(table)
  yes_no <- function(flag) if (isTRUE(flag)) "yes" else "no"
  report <- results$report
  lines <- c(
    paste0("Results folder: ", results$folder),
    paste0("Program: ", results$program,
           if (results$known_program) "" else " (not a program name: kind read from the files)"),
    paste0("Kind: ", kind_titles[[results$kind]]),
    paste0("Target of each coordinate: ", target$name, ", mean ", target$mean),
    paste0("Chains: ", length(results$chains), " of ", nrow(results$chains[[1]]),
           " states each, all states used; the KS distance uses each chain after its first",
           " tenth, thinned to about its effective sample size"),
    if (!is.null(results$log))
      sprintf("Adaptation run: acceptance %.3f%%, final beta %s",
              100 * results$log$adaptation_acceptance, format(results$log$final_beta)),
    if (is.null(results$log)) "No console log: chain acceptance rates from the run report only",
    "",
    non_finite_lines(results),
    "Per chain (mean, sd, ESS, MCSE of the mean, z = (mean - target mean) / MCSE):")
  per_chain <- c("chain", "coordinate", "draws", "mean", "sd", "ess", "mcse_mean", "z_score",
                 "acceptance_rate", "states_at_start")
  pooled_columns <- c("chain", "coordinate", "draws", "mean", "sd", "mcse_mean", "z_score",
                      "rhat", "ess_bulk", "ess_tail", "ks_distance", "ks_p_value", "ks_draws")
  if (results$kind == "two_mode") {
    per_chain <- c(per_chain, "share_mode_0", "share_mode_10")
    pooled_columns <- c(pooled_columns, "share_mode_0", "share_mode_10")
  }
  digits <- list(draws = 0, states_at_start = 0, mean = 4, sd = 4, ess = 0, mcse_mean = 4, z_score = 2,
                 acceptance_rate = 5, rhat = 4, ess_bulk = 0, ess_tail = 0, ks_distance = 4,
                 ks_p_value = 4, ks_draws = 0, share_mode_0 = 4, share_mode_10 = 4)
  lines <- c(lines, paste0("  ", format_table(table[table$chain != "all", ], per_chain, digits)),
             "", "All chains (rank-normalised split R-hat, bulk and tail ESS, KS distance):",
             paste0("  ", format_table(table[table$chain == "all", ], pooled_columns, digits)),
             "",
             sprintf("Every chain's mean within 4 MCSE of %s: %s (largest |z| %.2f)",
                     format(target$mean), yes_no(verdict$means_within_4_mcse), verdict$worst_z),
             sprintf("R-hat below 1.01 for every coordinate: %s (largest %.4f)",
                     yes_no(verdict$rhat_below_1_01), verdict$worst_rhat))
  if (!is.null(report) && length(report$local_acceptance))
    lines <- c(lines, "", "Local acceptance estimates (run report):",
               paste0("  ", report$local_acceptance))
  lines
}
