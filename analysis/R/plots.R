# Plots of one results folder, written as PNG files into it.

suppressPackageStartupMessages({
  library(ggplot2)
  library(bayesplot)
})
color_scheme_set("brewer-Dark2")

# Where the values of a one-dimensional gvals or sigvals file lie. A file that ends with a
# plotting command names its points there, as in plot(((-5000:5000)/100), gvals, ...): the
# command's first argument is evaluated with nothing but integer ranges and arithmetic.
# Otherwise the file is the scale table: value i (from 0) belongs to the cell whose left end
# is i * 0.01 - 50, and the repeated last value is drawn at the table's right end.
line_grid <- function(results) {
  n <- length(results$g)
  for (command in results$grid_commands) {
    if (identical(command[[1]], as.name("plot")) && length(command) >= 3) {
      arithmetic <- list2env(list(`:` = base::`:`, `/` = base::`/`, `(` = base::`(`,
                                  `-` = base::`-`, `*` = base::`*`), parent = emptyenv())
      points <- tryCatch(eval(command[[2]], arithmetic), error = function(e) NULL)
      if (is.numeric(points) && length(points) == n)
        return(list(points = points, steps = FALSE))
    }
  }
  list(points = c((0:(n - 2)) * 0.01 - 50, (n - 1) * 0.01 - 50), steps = TRUE)
}

# The axis of a two-dimensional grid file with m x m values: k / 15 for k from -450 on, then
# the right end 30 (for m = 900: -30, -29.933, ..., 29.867, 30).
plane_axis <- function(m) c(((-450):(-450 + m - 2)) / 15, 30)

plane_grid <- function(values) {
  m <- round(sqrt(length(values)))
  axis <- plane_axis(m)
  # row order: first coordinate outer, second inner
  data.frame(x1 = rep(axis, each = m), x2 = rep(axis, times = m), value = values)
}

theme_results <- function() theme_bw(base_size = 13)

# Traces of 10^5 states draw five times faster without antialiasing, and look the same.
save_plot <- function(plot, folder, name, progress, width = 8, height = 5.5,
                      antialias = "default") {
  path <- file.path(folder, name)
  progress(paste0("writing ", path))
  ggsave(path, plot, width = width, height = height, dpi = 100, device = "png",
         type = "cairo", antialias = antialias)
  path
}

caption_of <- function(results) {
  if (basename(results$folder) == results$program) results$folder
  else paste0(results$program, " (", results$folder, ")")
}

line_curve_plot <- function(results, which) {
  grid <- line_grid(results)
  values <- if (which == "g") results$g else results$sigma
  data <- data.frame(x = grid$points, value = values)
  plot <- ggplot(data, aes(x, value)) +
    (if (grid$steps) geom_step(colour = "steelblue4") else geom_line(colour = "steelblue4")) +
    labs(x = "x", caption = caption_of(results)) + theme_results()
  if (which == "g") {
    plot + labs(y = "g(x)", title = "Learned log-scale g over its grid")
  } else {
    plot + scale_y_log10() +
      labs(y = "sigma(x), log scale", title = "Learned proposal scale sigma over its grid")
  }
}

target_layer <- function(target) {
  stat_function(fun = target$density, colour = "black", linewidth = 0.8, n = 1001,
                inherit.aes = FALSE)
}

trajectory_histogram <- function(results) {
  target <- target_of(results$kind)
  data <- data.frame(x = results$trajectory[, 1])
  ggplot(data, aes(x)) +
    geom_histogram(aes(y = after_stat(density)), bins = 80, fill = "grey70",
                   colour = "grey40") +
    target_layer(target) +
    labs(title = "Adaptation trajectory (10000 iterations of the adaptation run)",
         subtitle = paste0("histogram of the states; line: ", target$name, " density"),
         x = "x", y = "density", caption = caption_of(results)) + theme_results()
}

# The chains that hold only finite states; bayesplot draws no others.
finite_chains <- function(results) {
  which(vapply(results$chains, function(chain) all(is.finite(chain)), TRUE))
}

chain_array <- function(results, chains = finite_chains(results)) {
  draws <- unclass(chain_draws(results))
  draws[, chains, , drop = FALSE]
}

chain_trace <- function(results, chains = finite_chains(results)) {
  title <- if (length(chains) == 1) paste0("Production chain ", chains, ": trace")
           else "Production chains: traces"
  mcmc_trace(chain_array(results, chains)) +
    labs(title = title, caption = caption_of(results)) + theme_results() +
    theme(legend.position = if (length(chains) == 1) "none" else "right")
}

chain_histogram <- function(results, chains = finite_chains(results)) {
  target <- target_of(results$kind)
  title <- if (length(chains) == 1) paste0("Production chain ", chains, ": histogram")
           else "Production chains pooled: histogram"
  draws <- chain_array(results, chains)
  width <- diff(range(draws, finite = TRUE)) / 80
  mcmc_hist(draws, freq = FALSE, binwidth = if (width > 0) width else NULL) +
    target_layer(target) +
    labs(title = title, subtitle = paste0("line: ", target$name, " density"),
         caption = caption_of(results)) + theme_results()
}

plane_heat_map <- function(results, which) {
  values <- if (which == "g") results$g else results$sigma
  grid <- plane_grid(values)
  # geom_raster needs evenly spaced cells; the last row and column lie 2/15 beyond the
  # others, so the picture stops at 29.867 on both axes.
  grid <- grid[grid$x1 < 30 & grid$x2 < 30, ]
  plot <- ggplot(grid, aes(x1, x2, fill = value)) + geom_raster() + coord_equal() +
    labs(x = "first coordinate", y = "second coordinate", caption = caption_of(results)) +
    theme_results()
  if (which == "g") {
    plot + scale_fill_gradient2(low = "navy", mid = "white", high = "firebrick", name = "g") +
      labs(title = "Learned log-scale g on the 900 x 900 grid")
  } else {
    plot + scale_fill_viridis_c(trans = "log10", name = "sigma") +
      labs(title = "Learned proposal scale sigma on the 900 x 900 grid (log colour scale)")
  }
}

target_contours <- function(limits) {
  axis <- seq(limits[1], limits[2], length.out = 201)
  grid <- expand.grid(x1 = axis, x2 = axis)
  grid$density <- exp(plane_log_density(grid$x1, grid$x2)) / (2 * pi)
  geom_contour(data = grid, aes(x1, x2, z = density), colour = "firebrick",
               breaks = exp(-c(0.5, 2, 4.5, 8) ) / (2 * pi), inherit.aes = FALSE)
}

plane_limits <- function(...) {
  range(c(-4, 4, unlist(lapply(list(...), function(m) range(m, finite = TRUE)))))
}

trajectory_plane <- function(results) {
  data <- as.data.frame(results$trajectory)
  limits <- plane_limits(results$trajectory)
  ggplot(data, aes(x1, x2)) +
    target_contours(limits) +
    geom_path(colour = "grey50", linewidth = 0.2) +
    geom_point(size = 0.3, alpha = 0.4, colour = "steelblue4") +
    coord_equal(xlim = limits, ylim = limits) +
    labs(title = "Adaptation trajectory in the plane",
         subtitle = "red: contours of the standard bivariate normal (1, 2, 3 and 4 sd)",
         x = "first coordinate", y = "second coordinate", caption = caption_of(results)) +
    theme_results()
}

chain_scatter <- function(results, chains = finite_chains(results), display_points = Inf) {
  data <- do.call(rbind, lapply(chains, function(k) {
    chain <- results$chains[[k]]
    keep <- if (nrow(chain) > display_points)
      round(seq(1, nrow(chain), length.out = display_points)) else seq_len(nrow(chain))
    data.frame(x1 = chain[keep, 1], x2 = chain[keep, 2], chain = factor(k))
  }))
  limits <- plane_limits(data$x1, data$x2)
  title <- if (length(chains) == 1) paste0("Production chain ", chains, " in the plane")
           else "Production chains in the plane"
  starts <- data.frame(x1 = vapply(chains, function(k) results$chains[[k]][1, 1], 0),
                       x2 = vapply(chains, function(k) results$chains[[k]][1, 2], 0))
  ggplot(data, aes(x1, x2)) +
    geom_point(aes(colour = chain), size = 0.3, alpha = 0.25) +
    target_contours(limits) +
    geom_point(data = starts, shape = 4, size = 3, stroke = 1.2) +
    coord_equal(xlim = limits, ylim = limits) +
    scale_colour_manual(values = c("steelblue4", "darkorange3", "forestgreen", "purple3",
                                   "goldenrod3")[chains]) +
    guides(colour = guide_legend(override.aes = list(size = 2, alpha = 1))) +
    labs(title = title,
         subtitle = paste("red: contours of the standard bivariate normal (1, 2, 3 and 4 sd);",
                          "x: start"),
         x = "first coordinate", y = "second coordinate", caption = caption_of(results)) +
    theme_results() +
    theme(legend.position = if (length(chains) == 1) "none" else "right")
}

no_grid_note <- function(results) {
  ggplot() + annotate("text", x = 0, y = 0, size = 6,
                      label = paste0(results$program, " writes no gvals or sigvals")) +
    theme_void()
}

# Writes every plot of the folder and returns the paths.
write_plots <- function(results, progress) {
  folder <- results$folder
  written <- character()
  save <- function(plot, name, ...) written <<- c(written, save_plot(plot, folder, name,
                                                                      progress, ...))
  if (results$dimension == 1) {
    if (!is.null(results$g)) {
      save(line_curve_plot(results, "g"), "g.png")
      save(line_curve_plot(results, "sigma"), "sigma.png")
    }
    if (!is.null(results$trajectory)) save(trajectory_histogram(results), "trajectory.png")
    for (k in seq_along(results$chains)) {
      if (!k %in% finite_chains(results)) {
        progress(paste0("no plots of chain ", k, ": it holds non-finite values"))
        next
      }
      save(chain_trace(results, k), paste0("chain", k, "-trace.png"), antialias = "none")
      save(chain_histogram(results, k), paste0("chain", k, "-histogram.png"))
    }
  } else {
    if (!is.null(results$g)) {
      save(plane_heat_map(results, "g"), "g.png", width = 8, height = 7)
      save(plane_heat_map(results, "sigma"), "sigma.png", width = 8, height = 7)
    }
    save(trajectory_plane(results), "trajectory.png", width = 8, height = 8)
    for (k in seq_along(results$chains)) {
      if (!k %in% finite_chains(results)) {
        progress(paste0("no plots of chain ", k, ": it holds non-finite values"))
        next
      }
      save(chain_scatter(results, k), paste0("chain", k, "-scatter.png"), width = 8, height = 8)
    }
    save(chain_trace(results), "trace.png", width = 10, height = 6, antialias = "none")
  }
  written
}

# One page with what a researcher looks at first: the learned scale, the adaptation, the
# chains against the target and the diagnostics summary.
write_overview <- function(results, table, progress) {
  path <- file.path(results$folder, "overview.png")
  progress(paste0("writing ", path))
  if (results$dimension == 1) {
    panels <- list(
      if (!is.null(results$g)) line_curve_plot(results, "g"),
      if (!is.null(results$g)) line_curve_plot(results, "sigma"),
      if (!is.null(results$trajectory)) trajectory_histogram(results)
      else chain_histogram(results, finite_chains(results)[1]),
      chain_trace(results),
      chain_histogram(results))
  } else {
    panels <- list(
      if (!is.null(results$g)) plane_heat_map(results, "g") else no_grid_note(results),
      if (!is.null(results$g)) plane_heat_map(results, "sigma") else chain_histogram(results),
      trajectory_plane(results),
      chain_scatter(results, display_points = 20000),
      chain_trace(results))
  }
  panels <- Filter(Negate(is.null), panels)
  png(path, width = 2700, height = 1800, res = 110, type = "cairo", antialias = "none")
  on.exit(dev.off())
  grid::grid.newpage()
  grid::pushViewport(grid::viewport(layout = grid::grid.layout(2, 3)))
  for (i in seq_along(panels)) {
    print(panels[[i]], vp = grid::viewport(layout.pos.row = (i - 1) %/% 3 + 1,
                                           layout.pos.col = (i - 1) %% 3 + 1))
  }
  grid::pushViewport(grid::viewport(layout.pos.row = 2, layout.pos.col = 3))
  summary <- overview_summary(results, table)
  grid::grid.text(paste(summary, collapse = "\n"), x = 0.02, y = 0.98, just = c("left", "top"),
                  gp = grid::gpar(fontfamily = "mono", fontsize = 10))
  grid::popViewport(2)
  path
}

overview_summary <- function(results, table) {
  verdict <- mixing_verdict(table)
  pooled <- table[table$chain == "all", ]
  chains <- table[table$chain != "all", ]
  lines <- c(paste0(results$program, ": ", kind_titles[[results$kind]]), "")
  for (i in seq_len(nrow(pooled))) {
    row <- pooled[i, ]
    lines <- c(lines, sprintf("%s: R-hat %.4f  bulk ESS %.0f  tail ESS %.0f", row$coordinate,
                              row$rhat, row$ess_bulk, row$ess_tail),
               sprintf("    pooled mean %.4f (MCSE %.4f)  KS %.4f on %d draws (p %.3g)",
                       row$mean, row$mcse_mean, row$ks_distance, row$ks_draws,
                       row$ks_p_value))
  }
  lines <- c(lines, "", "chain coord      mean   z-score   accept     ESS  at start")
  for (i in seq_len(nrow(chains))) {
    row <- chains[i, ]
    lines <- c(lines, sprintf("%5s %5s %9.4f %9.2f %8s %7.0f %9d", row$chain, row$coordinate,
                              row$mean, row$z_score,
                              if (is.na(row$acceptance_rate)) "-"
                              else sprintf("%.3f%%", 100 * row$acceptance_rate), row$ess,
                              as.integer(row$states_at_start)))
  }
  if (results$kind == "two_mode") {
    lines <- c(lines, "", "share of states in the mode at 0 / at 10:",
               sprintf("  chain %s: %.3f / %.3f", chains$chain, chains$share_mode_0,
                       chains$share_mode_10))
  }
  lines <- c(lines, "",
             sprintf("chain means within 4 MCSE: %s   R-hat < 1.01: %s",
                     if (verdict$means_within_4_mcse) "yes" else "NO",
                     if (verdict$rhat_below_1_01) "yes" else "NO"))
  if (!is.null(results$log))
    lines <- c(lines, sprintf("adaptation acceptance %.3f%%, final beta %s",
                              100 * results$log$adaptation_acceptance,
                              format(results$log$final_beta)))
  lines
}
