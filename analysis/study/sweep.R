# The response of a study's runs to its swept settings: per program (and target) and swept
# setting, each figure against the setting's value, over the seeds, beside the study's own
# variants as reference bands; a heat map where two settings are swept together.

# The figures of a response, with their names on the page.
response_figures <- c(ess_bulk_per_second = "bulk ESS per second of chain time",
                      ess_bulk_per_draw = "bulk ESS per draw",
                      adaptation_acceptance = "acceptance of the adaptation run",
                      acceptance_mean = "acceptance of the chains (mean)",
                      verdict_pass = "share of seeds: pass",
                      verdict_not_enough_draws = "share of seeds: not enough draws",
                      verdict_fail = "share of seeds: fail",
                      g_q05 = "g: 5% over visited window",
                      g_q95 = "g: 95% over visited window",
                      sigma_follows = "sigma follows width (1: fully)")

# Median and the 5% and 95% quantiles of the finite values, NA for none. An outcome of the
# verdict (1 for a run with it, else 0) is its share of the seeds, the mean, in the median's
# place, without a band: the median and quantiles of 0s and 1s would say 0 or 1.
over_seeds <- function(values, share = FALSE) {
  values <- values[is.finite(values)]
  if (!length(values)) return(c(median = NA, q05 = NA, q95 = NA))
  if (share) return(c(median = mean(values), q05 = NA, q95 = NA))
  q <- stats::quantile(values, c(0.5, 0.05, 0.95), names = FALSE, type = 7)
  c(median = q[1], q05 = q[2], q95 = q[3])
}

# The defined value of SETTING in a run's record (run.json: the description's settings), or
# NA where the record is not there.
defined_value <- function(results, folder, setting) {
  path <- file.path(results, folder, "run.json")
  if (!file.exists(path)) return(NA_real_)
  value <- read_json_file(path, small_file_limit)$settings[[setting]]$defined
  if (is.null(value)) NA_real_ else as.numeric(value)
}

# Per unit (program, or program and target) and swept setting: `title`, `log` (the values
# span a factor of 10 or more, all above 0), `defined`, `table` (by value: runs and each
# figure's median and band, and in `taken_from` the variant whose runs a value's are, where
# they are its variant's), `reference` (the study's variants' medians and bands) and, for
# two settings swept together, `pair` (the median bulk ESS per second by both values).
sweep_responses <- function(results, runs) {
  if (!has_sweep(runs)) return(list())
  for (word in verdict_words) runs[[verdict_figure(word)]] <- as.numeric(runs$verdict == word)
  runs$unit <- unit_of(runs)
  swept <- runs[nzchar(runs$sweep_setting) & !is.na(runs$sweep_setting), ]
  references <- runs[!nzchar(runs$sweep_setting) | is.na(runs$sweep_setting), ]
  responses <- list()
  for (unit in unique(swept$unit)) for (setting in unique(swept$sweep_setting[swept$unit == unit])) {
    chosen <- swept[swept$unit == unit & swept$sweep_setting == setting, ]
    names <- strsplit(setting, ",", fixed = TRUE)[[1]]
    summarise <- function(groups, rows) do.call(rbind, lapply(split(rows, groups), function(g)
      do.call(cbind, c(list(data.frame(runs = nrow(g))), lapply(names(response_figures), function(f)
        stats::setNames(as.data.frame(t(over_seeds(g[[f]], startsWith(f, "verdict_")))),
                        paste0(f, c("", "_q05", "_q95"))))))))
    response <- list(unit = unit, setting = setting, settings = names)
    if (length(names) == 1) {
      table <- summarise(chosen$sweep_value, chosen)
      at <- match(rownames(table), chosen$sweep_value)
      table <- cbind(value = as.numeric(rownames(table)), variant = chosen$variant[at],
                     taken_from = ifelse(taken_runs(chosen[at, ]), chosen$taken_from[at], ""),
                     table, stringsAsFactors = FALSE)
      table <- table[order(table$value), ]
      rownames(table) <- NULL
      response$table <- table
      response$log <- all(table$value > 0) && max(table$value) >= 10 * min(table$value)
      response$defined <- defined_value(results, chosen$folder[1], names)
      if (nrow(references)) {
        reference <- references[references$unit == unit, ]
        if (nrow(reference)) {
          reference_table <- summarise(reference$variant, reference)
          response$reference <- cbind(variant = rownames(reference_table), reference_table)
        }
      }
    } else if (length(names) == 2) {
      values <- do.call(rbind, strsplit(chosen$sweep_value, ",", fixed = TRUE))
      pair <- summarise(chosen$sweep_value, chosen)
      both <- do.call(rbind, strsplit(rownames(pair), ",", fixed = TRUE))
      response$pair <- cbind(first = as.numeric(both[, 1]), second = as.numeric(both[, 2]), pair)
      rownames(response$pair) <- NULL
    }
    responses[[length(responses) + 1]] <- response
  }
  responses
}

# The pictures of the responses, drawn as PNG files into `folder`: each response gets
# `file` and `width` (inches).
draw_responses <- function(responses, folder) {
  suppressPackageStartupMessages(library(ggplot2))
  theme_set(theme_bw(base_size = 12))
  lapply(seq_along(responses), function(k) {
    response <- responses[[k]]
    file <- file.path(folder, sprintf("response-%03d.png", k))
    if (!is.null(response$table)) {
      table <- response$table
      long <- do.call(rbind, lapply(names(response_figures), function(f) data.frame(
        value = table$value, figure = response_figures[[f]], median = table[[f]],
        q05 = table[[paste0(f, "_q05")]], q95 = table[[paste0(f, "_q95")]])))
      # a figure that no run of the response has (g on a program without grid files, sigma's
      # following on a target without points of known width) is left out of the picture
      long <- long[long$figure %in% long$figure[is.finite(long$median)], ]
      long$figure <- factor(long$figure, levels = intersect(response_figures, long$figure))
      reference <- NULL
      if (!is.null(response$reference)) {
        r <- response$reference
        reference <- do.call(rbind, lapply(names(response_figures), function(f) data.frame(
          variant = r$variant, figure = response_figures[[f]], median = r[[f]],
          q05 = r[[paste0(f, "_q05")]], q95 = r[[paste0(f, "_q95")]])))
        reference <- reference[is.finite(reference$median) & reference$figure %in% levels(long$figure), ]
        reference$figure <- factor(reference$figure, levels = levels(long$figure))
      }
      # bulk ESS per second and per draw on log axes (they span decades between the swept
      # values and the study's variants), above the other figures on linear ones; the
      # title on the first, the key of the variants under the second
      efficiency <- response_figures[c("ess_bulk_per_second", "ess_bulk_per_draw")]
      part <- function(figures, log_y, first) {
        rows <- long[long$figure %in% figures, ]
        rows$figure <- droplevels(rows$figure)
        shown <- if (!is.null(reference)) reference[reference$figure %in% figures, ]
        if (!is.null(shown)) shown$figure <- factor(shown$figure, levels = levels(rows$figure))
        ggplot(rows, aes(value, median)) +
          (if (!is.null(shown) && nrow(shown))
            list(geom_rect(data = shown, aes(xmin = -Inf, xmax = Inf, ymin = q05, ymax = q95,
                                             fill = variant), inherit.aes = FALSE, alpha = 0.12),
                 geom_hline(data = shown, aes(yintercept = median, colour = variant),
                            linetype = "dashed"))) +
          geom_ribbon(aes(ymin = q05, ymax = q95), fill = "grey40", alpha = 0.25) +
          geom_line() + geom_point() +
          (if (is.finite(response$defined)) geom_vline(xintercept = response$defined, linetype = "dotted")) +
          (if (response$log) scale_x_log10()) +
          (if (log_y) scale_y_log10()) +
          facet_wrap(~ figure, scales = "free_y", ncol = 4, drop = TRUE) +
          labs(title = if (first) paste0(response$unit, ": ", response$setting),
               subtitle = if (first) paste0(
                 "median over the seeds with the 5% to 95% band (the verdict's outcomes: their ",
                 "share of the seeds);\ndotted: the defined value; dashed, with their bands: the ",
                 "study's variants; bulk ESS on log axes"),
               x = if (!first) paste0(response$setting, if (response$log) " (log axis)"), y = NULL,
               colour = "variant", fill = "variant") +
          theme(legend.position = if (first) "none" else "bottom")
      }
      others <- setdiff(levels(long$figure), efficiency)
      top <- part(intersect(efficiency, levels(long$figure)), TRUE, TRUE)
      bottom <- part(others, FALSE, FALSE)
      rows <- ceiling(length(others) / 4)
      heights <- c(4, 1 + 2.5 * rows)
      plot <- structure(list(top = top, bottom = bottom, heights = heights), class = "stacked")
      width <- 12
      height <- sum(heights)
    } else {
      pair <- response$pair
      plot <- ggplot(pair, aes(factor(first), factor(second), fill = ess_bulk_per_second)) +
        geom_tile(colour = "white") +
        geom_text(aes(label = formatC(ess_bulk_per_second, digits = 3, format = "g")), size = 3.5) +
        scale_fill_viridis_c() +
        labs(title = paste0(response$unit, ": ", response$settings[1], " and ", response$settings[2]),
             subtitle = "median bulk ESS per second of chain time over the seeds",
             x = response$settings[1], y = response$settings[2], fill = "ESS / s")
      width <- 2.5 + 0.9 * length(unique(pair$first))
      height <- 2 + 0.6 * length(unique(pair$second))
    }
    grDevices::png(file, width = width, height = height, units = "in", res = 192)
    if (inherits(plot, "stacked")) {
      grid::grid.newpage()
      grid::pushViewport(grid::viewport(layout = grid::grid.layout(2, 1, heights = grid::unit(plot$heights, "null"))))
      print(plot$top, vp = grid::viewport(layout.pos.row = 1))
      print(plot$bottom, vp = grid::viewport(layout.pos.row = 2))
    } else {
      print(plot)
    }
    grDevices::dev.off()
    c(response, file = file, width = width)
  })
}
