# Plots of one results folder, written as PNG files into it with R's own graphics: each
# panel is a function that draws into the current figure, so the single pictures and the
# overview page draw the same panels.
#
# Every chain has one colour in every picture (Dark2: chain 1 green, 2 orange, 3 purple,
# 4 pink, 5 olive). Pictures of the draws show the retained draws; pictures of the start say
# that they show the whole chain from its first state.

chain_colours <- c("#1B9E77", "#D95F02", "#7570B3", "#E7298A", "#66A61E")

chain_colour <- function(k, alpha = 1) grDevices::adjustcolor(chain_colours[(k - 1) %% 5 + 1],
                                                              alpha.f = alpha)

# States in the start panels: long enough for the longest stays at the start seen (1135).
start_states <- 3000

# Where the values of a one-dimensional gvals or sigvals file lie: the points of the
# described axis, drawn as steps where the file is the scale table (value i belongs to the
# cell from point i on, the repeated last value at the table's right end).
line_grid <- function(results) {
  list(points = results$axes[[1]], steps = identical(results$grid_source, "table"))
}

# The points of a planar grid's axis that lie at its spacing: all but a last point that
# lies farther from the one before (the grid files' last row and column lie 2 spacings
# beyond the others), which a raster of equal cells cannot hold.
regular_points <- function(axis) {
  n <- length(axis)
  if (n < 3) return(rep(TRUE, n))
  gaps <- diff(axis)
  c(rep(TRUE, n - 1), abs(gaps[n - 1] - gaps[n - 2]) <= 1e-9 * max(1, abs(axis[n])))
}

caption_of <- function(results) {
  if (basename(results$folder) == results$program) results$folder
  else paste0(results$program, " (", results$folder, ")")
}

# Ticks for a logarithmic axis over `range`: 1, 2 and 5 per decade; where that gives fewer
# than four, every digit; where that gives fewer than six, also 1.2, 1.5, 2.5 and 3.5.
log_ticks <- function(range) {
  decades <- 10^(floor(log10(range[1])):ceiling(log10(range[2])))
  inside <- function(t) t[t >= range[1] & t <= range[2]]
  ticks <- inside(as.vector(outer(c(1, 2, 5), decades)))
  if (length(ticks) < 4) ticks <- inside(as.vector(outer(1:9, decades)))
  if (length(ticks) < 6)
    ticks <- inside(as.vector(outer(sort(c(1:9, 1.2, 1.5, 2.5, 3.5)), decades)))
  ticks
}

# The PNG writer: one file of width x height inches at 100 pixels per inch.
save_png <- function(folder, name, progress, width, height, draw) {
  path <- file.path(folder, name)
  progress(paste0("writing ", path))
  grDevices::png(path, width = width * 100, height = height * 100, res = 100, type = "cairo",
                 antialias = "default")
  previous <- options(scipen = 8)  # state numbers as 20000, not 2e+04
  on.exit({
    grDevices::dev.off()
    options(previous)
  })
  # a line below the panels for the caption, clear of the lowest panels' labels
  graphics::par(oma = c(1.2, 0, 0, 0))
  draw()
  path
}

# Why values cannot be drawn on an axis of their own, or NULL when they can: none finite,
# none above zero for a logarithmic axis, or reaching where the arithmetic of R's axes
# overflows (beyond 1e300; a target of scale 1e308 puts its draws there).
unplottable <- function(values, positive = FALSE) {
  if (is.null(values)) return(NULL)
  values <- as.numeric(unlist(values, use.names = FALSE))
  finite <- values[is.finite(values)]
  if (!length(finite)) return("none of its values is a finite number")
  if (positive) {
    finite <- finite[finite > 0]
    if (!length(finite))
      return("none of its values is above zero (a scale below 1e-6 prints as 0.000000), so it has no logarithmic axis")
  }
  if (max(abs(finite)) > 1e300)
    return(sprintf("its values reach %.3g, beyond 1e300, where the arithmetic of the axes overflows",
                   finite[which.max(abs(finite))]))
  NULL
}

# One panel, drawn by `draw`. Where its `values` cannot be drawn (unplottable), or drawing
# stops with an error, the panel is left empty but for its title and the reason, and
# `progress` gets a line that says so; the other panels are drawn as ever.
guarded_panel <- function(title, progress, values, draw, positive = FALSE) {
  reason <- unplottable(values, positive)
  started <- 0
  if (is.null(reason)) {
    hooks <- getHook("plot.new")
    setHook("plot.new", function() started <<- started + 1)
    reason <- tryCatch({
      draw()
      NULL
    }, error = function(e) paste0("it could not be drawn (", conditionMessage(e), ")"))
    setHook("plot.new", hooks, "replace")
  }
  if (is.null(reason)) return(invisible(TRUE))
  if (started == 0) graphics::plot.new()
  graphics::plot.window(c(0, 1), c(0, 1))
  graphics::title(main = title)
  graphics::text(0.5, 0.5, paste(strwrap(paste0("left out: ", reason), 60), collapse = "\n"),
                 cex = 0.9, col = "firebrick")
  progress(paste0(title, ": left out, ", reason))
  invisible(FALSE)
}

panel_par <- function() {
  graphics::par(mar = c(4.2, 4.4, 3.8, 1), mgp = c(2.6, 0.8, 0), cex.main = 1.05,
                font.main = 1)
}

caption <- function(results) {
  graphics::mtext(caption_of(results), side = 1, line = 0.1, outer = TRUE, adj = 0.99,
                  cex = 0.75, col = "grey35")
}

# --- the learned scale ---------------------------------------------------------------

draw_line_curve <- function(results, which) {
  grid <- line_grid(results)
  values <- if (which == "g") results$g else results$sigma
  type <- if (grid$steps) "s" else "l"
  if (which == "g") {
    # the axis runs over the ticks around the curve, so that a tick marks each end of a
    # curve that is not flat
    spread <- range(values[is.finite(values)])
    graphics::plot(grid$points, values, type = type, col = "steelblue4", xlab = "x",
                   ylab = "g(x)", ylim = if (diff(spread) > 0) range(pretty(spread)),
                   main = "Learned log-scale g over its grid")
    graphics::abline(h = 0, col = "grey60", lty = 3)
  } else {
    # the axis runs from the tick at or below the least value to the tick at or above the
    # largest, so that a tick marks each end of the curve
    finite <- range(values[is.finite(values) & values > 0])
    ticks <- log_ticks(finite * c(0.5, 2))
    limits <- c(max(ticks[ticks <= finite[1] * (1 + 1e-12)]),
                min(ticks[ticks >= finite[2] * (1 - 1e-12)]))
    graphics::plot(grid$points, values, type = type, col = "steelblue4", log = "y",
                   yaxt = "n", ylim = limits, xlab = "x", ylab = "sigma(x), log scale",
                   main = "Learned proposal scale sigma over its grid")
    ticks <- ticks[ticks >= limits[1] & ticks <= limits[2]]
    graphics::axis(2, at = ticks, labels = format(ticks, drop0trailing = TRUE), las = 1,
                   cex.axis = 0.85)
  }
}

# The region the adaptation visited: the trajectory's box, widened by a unit on each side
# and made square.
visited_window <- function(results) {
  box <- apply(results$trajectory, 2, range)
  centre <- colMeans(box)
  half <- max(box[2, ] - box[1, ]) / 2 + 1
  list(x1 = centre[1] + c(-half, half), x2 = centre[2] + c(-half, half))
}

# The colour maps, as paths through CIE L*C*h (grDevices::hcl with fixup = FALSE, which
# gives NA for a colour outside sRGB rather than clipping a channel, so that a clipped
# colour cannot pass unseen): the sequential map from dark blue through teal and green to
# light yellow, its lightness rising evenly with the value; the diverging map from dark
# blue through near-white at 0 to dark red, its lightness falling evenly on each side.
# Their chroma stays within sRGB along the whole path (the narrowest place, teal at
# lightness 35 to 50, holds about 34).
sequential_colours <- function(n) {
  t <- seq(0, 1, length.out = n)
  grDevices::hcl(265 - 185 * t, 28 + 50 * t^3, 18 + 74 * t, fixup = FALSE)
}
diverging_colours <- function(n) {
  t <- seq(-1, 1, length.out = n)
  grDevices::hcl(ifelse(t < 0, 255, 12), 70 * abs(t)^1.1, 96 - 62 * abs(t)^1.2, fixup = FALSE)
}

map_scale <- function(results, which) {
  values <- if (which == "g") results$g else log10(results$sigma)
  if (which == "g") {
    reach <- max(abs(values[is.finite(values)]), 1e-12)
    list(values = values, zlim = c(-reach, reach), colours = diverging_colours(101),
         label = "g", title = "Learned log-scale g")
  } else {
    list(values = values, zlim = range(values[is.finite(values)]),
         colours = sequential_colours(101), label = "log10 sigma",
         title = "Learned proposal scale sigma (log10)")
  }
}

# A colour key in the right margin of the current map panel, beside its plot region.
draw_margin_key <- function(scale) {
  usr <- graphics::par("usr")
  width <- usr[2] - usr[1]
  left <- usr[2] + 0.03 * width
  right <- left + 0.05 * width
  levels <- seq(usr[3], usr[4], length.out = length(scale$colours) + 1)
  graphics::rect(left, levels[-length(levels)], right, levels[-1], col = scale$colours,
                 border = NA, xpd = NA)
  graphics::rect(left, usr[3], right, usr[4], xpd = NA)
  ticks <- pretty(scale$zlim)
  ticks <- ticks[ticks >= scale$zlim[1] & ticks <= scale$zlim[2]]
  at <- usr[3] + (ticks - scale$zlim[1]) / diff(scale$zlim) * (usr[4] - usr[3])
  graphics::segments(right, at, right + 0.01 * width, at, xpd = NA)
  graphics::text(right + 0.015 * width, at, format(ticks), adj = c(0, 0.5), cex = 0.8, xpd = NA)
  graphics::mtext(scale$label, side = 3, line = 0.2, at = right, adj = 0.5, cex = 0.7)
}

# The stretch of a grid axis (its points at equal spacing, each the centre of a cell) that
# a map shows: the cells' whole span, or where `window` is given its part within the span,
# with the points whose cells meet it.
map_stretch <- function(points, window = NULL) {
  half <- if (length(points) > 1) (points[2] - points[1]) / 2 else 0.5
  limits <- c(points[1] - half, points[length(points)] + half)
  if (!is.null(window)) limits <- c(max(limits[1], window[1]), min(limits[2], window[2]))
  list(limits = limits, cells = points + half > limits[1] & points - half < limits[2])
}

# Narrows the current plot region about its centre to the shape of xlim by ylim, so that a
# map on those limits with xaxs = yaxs = "i" fills its box at one unit to one unit on both
# axes (where asp = 1 widens the shorter axis' limits beyond the map instead).
fit_region <- function(xlim, ylim) {
  plt <- graphics::par("plt")
  pin <- graphics::par("pin")
  shape <- diff(xlim) / diff(ylim)
  shrink <- function(ends, factor) mean(ends) + (ends - mean(ends)) * factor
  if (pin[1] / pin[2] > shape) plt[1:2] <- shrink(plt[1:2], pin[2] * shape / pin[1])
  else plt[3:4] <- shrink(plt[3:4], pin[1] / shape / pin[2])
  graphics::par(plt = plt)
}

# One planar map panel on `window` (the whole grid when NULL, or when the window holds
# fewer than two grid points on an axis), in the colours of `scale`, the map filling its
# box; returns the limits drawn (the window within the grid's cells).
draw_plane_map <- function(results, scale, window = NULL, title) {
  first <- results$axes[[1]]
  second <- results$axes[[2]]
  keep_first <- regular_points(first)
  keep_second <- regular_points(second)
  # the grid files' order: the first coordinate outer, the second inner
  z <- matrix(scale$values, length(first), length(second), byrow = TRUE)[keep_first, keep_second, drop = FALSE]
  x <- first[keep_first]
  y <- second[keep_second]
  if (!is.null(window) && (sum(x >= window$x1[1] & x <= window$x1[2]) < 2 ||
                           sum(y >= window$x2[1] & y <= window$x2[2]) < 2))
    window <- NULL
  across <- map_stretch(x, window$x1)
  up <- map_stretch(y, window$x2)
  graphics::plot.new()
  fit_region(across$limits, up$limits)
  graphics::plot.window(across$limits, up$limits, xaxs = "i", yaxs = "i")
  graphics::image(x[across$cells], y[up$cells], z[across$cells, up$cells, drop = FALSE],
                  zlim = scale$zlim, col = scale$colours, useRaster = TRUE, add = TRUE)
  graphics::axis(1)
  graphics::axis(2)
  graphics::box()
  graphics::title(main = title, xlab = "first coordinate", ylab = "second coordinate")
  list(x1 = across$limits, x2 = up$limits)
}

# The key beside a map, its bar as high as the map's box (`rows`, the box's bottom and top
# as shares of the figure, par("plt")[3:4] of the map in the same row).
draw_colour_bar <- function(scale, rows) {
  graphics::par(mar = c(4.2, 1, 3.8, 4.5))
  levels <- seq(scale$zlim[1], scale$zlim[2], length.out = length(scale$colours) + 1)
  graphics::plot.new()
  graphics::par(plt = c(graphics::par("plt")[1:2], rows))
  graphics::plot.window(xlim = c(0, 1), ylim = scale$zlim, xaxs = "i", yaxs = "i")
  graphics::rect(0, levels[-length(levels)], 1, levels[-1], col = scale$colours, border = NA)
  graphics::axis(4, las = 1, cex.axis = 0.85)
  graphics::mtext(scale$label, side = 4, line = 3, cex = 0.85)
  graphics::box()
}

# The whole grid beside the region the adaptation visited, on one colour scale.
draw_plane_maps <- function(results, which) {
  scale <- map_scale(results, which)
  window <- visited_window(results)
  graphics::layout(matrix(1:3, 1), widths = c(1, 1, 0.22))
  panel_par()
  draw_plane_map(results, scale, NULL, paste0(scale$title, ": the ", length(results$axes[[1]]), " x ",
                                                    length(results$axes[[2]]), " grid"))
  graphics::rect(window$x1[1], window$x2[1], window$x1[2], window$x2[2], border = "black",
                 lty = 2)
  panel_par()
  draw_plane_map(results, scale, window, "the region the adaptation visited (dashed box)")
  graphics::points(results$trajectory[, 1], results$trajectory[, 2], pch = ".",
                   col = grDevices::adjustcolor("black", 0.25))
  draw_colour_bar(scale, graphics::par("plt")[3:4])
}

# --- the target --------------------------------------------------------------------------

# Circles around the origin that hold the stated share of the standard bivariate normal's
# mass: the disc of radius r holds 1 - exp(-r^2 / 2), so r = sqrt(-2 log(1 - p)).
draw_mass_contours <- function() {
  angle <- seq(0, 2 * pi, length.out = 200)
  for (p in target_masses) {
    r <- sqrt(-2 * log(1 - p))
    graphics::lines(r * cos(angle), r * sin(angle), col = "firebrick", lwd = 1.2)
    graphics::text(r * cos(pi / 4), r * sin(pi / 4), paste0(100 * p, "%"), col = "firebrick",
                   cex = 0.75, pos = 4, offset = 0.2)
  }
}

# The target's contours over the panel: the circles of the standard normal, or the
# contours of the regions of highest density that hold the same shares of the target's
# mass (their levels from the target's exact draws), on a 400 x 400 grid over the panel.
draw_target_contours <- function(results) {
  target <- results$target
  if (is.null(target$log_density)) return(draw_mass_contours())
  usr <- graphics::par("usr")
  x1 <- seq(usr[1], usr[2], length.out = 400)
  x2 <- seq(usr[3], usr[4], length.out = 400)
  z <- outer(x1, x2, target$log_density)
  graphics::contour(x1, x2, z, levels = target$levels, labels = paste0(100 * target_masses, "%"),
                    col = "firebrick", lwd = 1.2, labcex = 0.75, add = TRUE)
}

contour_note_of <- function(results) {
  if (is.null(results$target$log_density))
    "red circles: the discs that hold 50, 90, 99 and 99.9% of the target's mass"
  else paste0("red: the regions of highest density that hold 50, 90, 99 and 99.9% of the ",
              "target's mass")
}

plane_limits <- function(...) {
  range(c(-4, 4, unlist(lapply(list(...), function(m) range(m, finite = TRUE)))))
}

draw_trajectory_plane <- function(results) {
  path <- results$trajectory
  limits <- plane_limits(path)
  graphics::plot(NA, xlim = limits, ylim = limits, asp = 1, xlab = "first coordinate",
                 ylab = "second coordinate",
                 main = sprintf("Adaptation run: its %d states in the plane", nrow(path)))
  graphics::lines(path[, 1], path[, 2], col = grDevices::adjustcolor("grey40", 0.4), lwd = 0.5)
  graphics::points(path[, 1], path[, 2], pch = 16, cex = 0.25, col = "steelblue4")
  draw_target_contours(results)
  graphics::mtext(contour_note_of(results), side = 3, line = 0.2, cex = 0.7)
}

target_curve <- function(target, range) {
  x <- seq(range[1], range[2], length.out = 1001)
  graphics::lines(x, target$density(x), col = "black", lwd = 1.5)
}

# A histogram of draws with the target's density. For the programs' own targets over all
# draws; for a recorded target over the target's central 99% (its 0.005 and 0.995
# quantiles, widened by a tenth of that width on each side), where a heavy tail would
# squeeze the bulk into a few bars: the bars' heights scaled to the share of the draws
# inside, and the draws outside counted.
draw_target_histogram <- function(results, x, colour, border, main) {
  target <- results$target
  marginal <- target$coordinates[[1]]
  if (target$default) {
    graphics::hist(x, breaks = 80, freq = FALSE, col = colour, border = border, xlab = "x",
                   ylab = "density", main = main)
    target_curve(marginal, graphics::par("usr")[1:2])
    return(graphics::mtext(paste0("line: ", marginal$name, " density"), side = 3, line = 0.2,
                           cex = 0.7))
  }
  central <- marginal$quantile(c(0.005, 0.995))
  window <- central + c(-0.1, 0.1) * diff(central)
  inside <- x >= window[1] & x <= window[2]
  bars <- graphics::hist(x[inside], breaks = seq(window[1], window[2], length.out = 81),
                         plot = FALSE)
  bars$density <- bars$density * mean(inside)
  curve <- seq(window[1], window[2], length.out = 1001)
  # a component narrower than the smallest double's reach has an infinite density: the
  # line is drawn where the density is finite
  density <- marginal$density(curve)
  density[!is.finite(density)] <- NA
  graphics::plot(bars, freq = FALSE, col = colour, border = border, xlab = "x",
                 ylab = "density", main = main,
                 ylim = c(0, max(bars$density, density, na.rm = TRUE)))
  graphics::lines(curve, density, col = "black", lwd = 1.5)
  graphics::mtext(sprintf("line: the density of %s%s; %d draws outside [%.3g, %.3g]",
                          target$label, if (anyNA(density)) " where it is finite" else "",
                          sum(!inside), window[1], window[2]),
                  side = 3, line = 0.2, cex = 0.7)
}

draw_trajectory_histogram <- function(results) {
  x <- results$trajectory[, 1]
  draw_target_histogram(results, x, "grey75", "grey45",
                        sprintf("Adaptation run: histogram of its %d states", length(x)))
}

# --- the adaptation run over n ------------------------------------------------------------

# Whether each adaptation iteration moved, from the trajectory (the state after iteration n
# differs from the one before; the run starts at 0), or, without a trajectory, the accept
# flags of the log's progress lines.
adaptation_moves <- function(results) {
  if (!is.null(results$trajectory)) {
    states <- results$trajectory
    before <- rbind(0, states[-nrow(states), , drop = FALSE])
    list(n = seq_len(nrow(states)) - 1, moved = rowSums(states != before) > 0,
         source = "one per iteration, from the trajectory")
  } else {
    steps <- results$log$progress
    list(n = steps$n, moved = steps$accept == 1,
         source = "sampled every 100th iteration by the log's progress lines")
  }
}

draw_adaptation_beta <- function(results) {
  steps <- results$log$progress
  if (nrow(steps) == 0) {
    graphics::plot.new()
    graphics::title(main = "beta over the adaptation run: no progress lines in the log")
    return(invisible())
  }
  graphics::plot(steps$n, steps$beta, type = "l", col = "steelblue4", xlab = "iteration n",
                 ylab = "beta", main = "Global log-scale beta over the adaptation run")
  graphics::points(steps$n, steps$beta, pch = 16, cex = 0.35, col = "steelblue4")
  graphics::mtext(sprintf("from the log, every 100th iteration; final beta %s",
                          format(results$log$final_beta)), side = 3, line = 0.2, cex = 0.7)
}

# The running acceptance of the adaptation run with its 95% binomial band (Clopper-Pearson,
# as if the flags seen so far were independent): from every iteration where there is a
# trajectory, else from the accept flags the log samples every 100th iteration, which at
# the start are few, so that a run of rejections there reads as a band, not as a stuck run.
draw_adaptation_acceptance <- function(results) {
  moves <- adaptation_moves(results)
  seen <- seq_along(moves$moved)
  accepted <- cumsum(moves$moved)
  running <- accepted / seen
  low <- stats::qbeta(0.025, accepted, seen - accepted + 1)
  high <- stats::qbeta(0.975, accepted + 1, seen - accepted)
  low[accepted == 0] <- 0
  high[accepted == seen] <- 1
  sampled <- is.null(results$trajectory)
  graphics::plot(moves$n, running, type = "n", ylim = c(0, 1), xlab = "iteration n",
                 ylab = "acceptance rate so far",
                 main = if (sampled) "Running acceptance of the adaptation run, from sampled flags"
                        else "Running acceptance rate of the adaptation run")
  graphics::polygon(c(moves$n, rev(moves$n)), c(low, rev(high)), col = "grey85", border = NA)
  graphics::lines(moves$n, running, col = "steelblue4")
  graphics::abline(h = 0.234, lty = 2, col = "firebrick")
  graphics::mtext(sprintf("%d accept flags, %s", length(seen), moves$source), side = 3,
                  line = 0.2, cex = 0.7)
  # the key in the margin: a label at the target's line would lie on the curve, which
  # comes to it
  graphics::mtext(sprintf("grey: the 95%% binomial band; red dashed: the target 0.234; final %.3f (log)",
                          results$log$adaptation_acceptance), side = 1, line = 3.4, cex = 0.65)
}

# What a run without a learned g is, in words, or NULL for a run that learns g: the
# variant's scale, and which pictures it therefore has none of.
variant_note <- function(results) {
  if (!is.null(results$g)) return(NULL)
  scale <- results$description$scale
  if (is.null(scale) || is.na(scale)) scale <- "learned"
  if (startsWith(scale, "fixed=")) {
    value <- format(as.numeric(sub("^fixed=", "", scale)), digits = 4)
    c(title = paste0("A fixed scale: sigma = ", value, " everywhere"),
      text = paste0("This run (--scale fixed=", value, ") has no adaptation run: it learns neither ",
                    "g nor beta, so there is no map or curve of g or sigma, no beta and no ",
                    "acceptance of an adaptation run to draw. Its chains are drawn as ever."))
  } else if (scale == "global") {
    c(title = "A global scale: exp(beta) everywhere",
      text = paste0("This run (--scale global) adapts beta only, toward 0.234: it learns no g, ",
                    "so there is no map or curve of g or sigma to draw."))
  } else if (scale == "without-g") {
    c(title = "A scale without g: exp(beta) times the tail factor",
      text = paste0("This run (--scale without-g) adapts beta only and leaves g out of every ",
                    "scale: there is no map or curve of g or sigma to draw."))
  } else if (startsWith(scale, "covariance")) {
    c(title = "A scale that varies with direction: the proposal's covariance",
      text = paste0("This run (--scale ", scale, ") learns the proposal's covariance (or its ",
                    "factor) in its adaptation run, not a g: there is no map or curve of g or ",
                    "sigma to draw."))
  } else {
    c(title = "No learned g", text = paste0("This run (scale ", scale, ") writes no gvals or sigvals."))
  }
}

draw_variant_note <- function(note) {
  graphics::plot.new()
  graphics::title(main = note[["title"]])
  graphics::text(0.5, 0.6, paste(strwrap(note[["text"]], 52), collapse = "\n"), cex = 1.1)
}

has_adaptation_run <- function(results) nrow(results$log$progress) > 0 || !is.null(results$trajectory)

# --- the chains ----------------------------------------------------------------------------

coordinate_label <- function(results, coordinate) {
  if (results$dimension == 1) "x"
  else c(x1 = "first coordinate", x2 = "second coordinate")[[coordinate]]
}

# The chains' legend: in the band that head_room leaves above the data, or ("right") in
# the right margin beside the plot's box, one chain to a line.
chain_legend <- function(chains, where = "topright") {
  if (length(chains) < 2) return(invisible())
  if (where == "right") {
    usr <- graphics::par("usr")
    graphics::legend(usr[2] + diff(usr[1:2]) / 50, usr[4], legend = paste("chain", chains),
                     col = chain_colour(chains), lwd = 2, cex = 0.75, bty = "n", xpd = NA,
                     xjust = 0, yjust = 1)
  } else {
    graphics::legend(where, legend = paste("chain", chains), col = chain_colour(chains),
                     lwd = 2, cex = 0.75, bg = "white", ncol = min(length(chains), 5))
  }
}

# Limits over `values` with a band above them for the legend (a sixth of the height), so
# that the legend covers no data.
head_room <- function(values, chains) {
  limits <- range(values, finite = TRUE)
  if (length(chains) > 1) limits[2] <- limits[2] + diff(limits) / 5
  limits
}

# The first states of each chain, from its start, with the end of the warm-up marked.
draw_start_trace <- function(results, coordinate, chains, warmup) {
  shown <- min(start_states, nrow(results$chains[[1]]))
  values <- vapply(chains, function(k) results$chains[[k]][seq_len(shown), coordinate],
                   numeric(shown))
  # how long each chain stays at its start, in the axis' label, off the data
  stays <- vapply(chains, function(k) states_at_start(results$chains[[k]]), 0L)
  graphics::matplot(seq_len(shown), values, type = "l", lty = 1, lwd = 0.8,
                    ylim = head_room(values, chains), col = chain_colour(chains),
                    xlab = paste0("state (whole chain, from its start); states at the start: ",
                                  paste(stays, collapse = ", ")),
                    ylab = coordinate_label(results, coordinate),
                    main = sprintf("First %d states, warm-up included", shown))
  if (warmup > 0 && warmup <= shown) {
    graphics::abline(v = warmup + 0.5, lty = 2, col = "grey30")
    graphics::mtext("end of warm-up", side = 3, at = warmup, line = 0.1, cex = 0.7)
  }
  chain_legend(chains)
}

# Every state of each chain, drawn as the range of each column of pixels (the minimum and
# maximum of each run of states), so that no excursion is lost; the warm-up is shaded.
draw_whole_trace <- function(results, coordinate, chains, warmup) {
  n <- nrow(results$chains[[1]])
  run <- ceiling(n / 1500)
  runs <- ceiling(n / run)
  ranges <- lapply(chains, function(k) {
    x <- results$chains[[k]][, coordinate]
    runs_of <- matrix(c(x, rep(x[n], runs * run - n)), run)
    rbind(apply(runs_of, 2, min), apply(runs_of, 2, max))
  })
  centre <- pmin((seq_len(runs) - 0.5) * run + 0.5, n)
  limits <- head_room(unlist(ranges), chains)
  graphics::plot(NA, xlim = c(1, n), ylim = limits, xlab = "state (whole chain)",
                 ylab = coordinate_label(results, coordinate),
                 main = sprintf("Whole chain%s, %d states", if (length(chains) > 1) "s" else "", n))
  if (warmup > 0) {
    graphics::rect(0, limits[1] - 1e6, warmup + 0.5, limits[2] + 1e6, col = "grey90", border = NA)
    graphics::mtext("warm-up, dropped", side = 3, at = warmup / 2, line = 0.1, cex = 0.7,
                    adj = 0)
  }
  # each column draws the chains in another order, so that no chain covers the others
  m <- length(chains)
  column <- rep(seq_len(runs), m)
  which <- rep(seq_len(m), each = runs)
  order <- order(column, (which + column) %% m)
  alpha <- if (m > 1) 0.6 else 0.9
  low <- unlist(lapply(ranges, function(r) r[1, ]))
  high <- unlist(lapply(ranges, function(r) r[2, ]))
  colours <- chain_colour(chains[which], alpha)
  graphics::segments(centre[column[order]], low[order], centre[column[order]], high[order],
                     col = colours[order], lwd = 1, lend = 1)
  graphics::box()
  chain_legend(chains)
}

# Each chain's retained draws ranked among all chains' draws, one histogram of the ranks
# per chain side by side (20 bins each): chains that sample one distribution give flat
# histograms, within the band that holds a bin's count with 99% chance (binomial, the
# bins' share 1/20 of the draws); a chain stuck or off by itself rises or sinks. Of more
# than 20000 retained draws per chain every k-th enters, k the least that leaves at most
# 20000, which keeps the ranking's time flat in the chains' length.
rank_counts <- function(results, coordinate, chains, warmup, bins = 20) {
  n <- nrow(results$chains[[1]])
  every <- ceiling((n - warmup) / 20000)
  kept <- seq(warmup + 1, n, by = every)
  draws <- vapply(chains, function(k) results$chains[[k]][kept, coordinate], numeric(length(kept)))
  ranks <- matrix(rank(draws, ties.method = "average"), ncol = length(chains))
  counts <- apply(ranks, 2, function(r) tabulate(pmin(bins, ceiling(r / length(ranks) * bins)), bins))
  list(counts = counts, draws = length(kept), every = every,
       band = stats::qbinom(c(0.005, 0.995), length(kept), 1 / bins))
}

# The count axis of rank histograms: from 0, so that a bar's height reads as its count, to
# a twentieth above the highest bar or the band's top.
rank_limits <- function(counts, band) c(0, 1.05 * max(counts, band))

draw_rank_histograms <- function(results, coordinate, chains, warmup) {
  ranked <- rank_counts(results, coordinate, chains, warmup)
  counts <- ranked$counts
  bins <- nrow(counts)
  every <- ranked$every
  band <- ranked$band
  gap <- 3
  left <- outer(seq_len(bins) - 1, (seq_along(chains) - 1) * (bins + gap), `+`)
  graphics::plot(NA, xlim = c(0, length(chains) * (bins + gap) - gap),
                 ylim = rank_limits(counts, band), xaxt = "n", yaxs = "i",
                 xlab = "chain  (grey: a flat histogram's 99% band; dashed: its expected count)",
                 ylab = "draws in the bin",
                 main = sprintf("Rank histograms, %s", coordinate_label(results, coordinate)))
  graphics::rect(-1, band[1], length(chains) * (bins + gap), band[2], col = "grey90",
                 border = NA)
  graphics::rect(left, 0, left + 1, counts, border = NA,
                 col = rep(chain_colour(chains, 0.85), each = bins))
  # the band's edges again over the bars, which cover its lower part
  graphics::abline(h = band, col = "grey45", lwd = 0.8)
  graphics::abline(h = ranked$draws / bins, lty = 2, col = "grey30")
  graphics::axis(1, at = (seq_along(chains) - 1) * (bins + gap) + bins / 2, labels = chains,
                 tick = FALSE)
  graphics::mtext(sprintf("%s ranked among all chains', in %d bins",
                          if (every > 1) sprintf("every %dth retained draw", every)
                          else "the retained draws", bins),
                  side = 3, line = 0.2, cex = 0.7)
  graphics::box()
}

retained_values <- function(results, chains, coordinate, warmup) {
  unlist(lapply(chains, function(k) {
    chain <- results$chains[[k]]
    chain[(warmup + 1):nrow(chain), coordinate]
  }))
}

draw_histogram <- function(results, chains, warmup) {
  x <- retained_values(results, chains, 1, warmup)
  n <- nrow(results$chains[[1]])
  who <- if (length(chains) == 1) paste("Chain", chains) else "All chains"
  colour <- if (length(chains) == 1) chain_colour(chains, 0.55) else "grey75"
  draw_target_histogram(results, x, colour, "grey40",
                        sprintf("%s: retained draws, states %d to %d", who, warmup + 1, n))
}

# The first states of a planar chain as a path from its start, and its retained draws.
draw_start_path <- function(results, k, warmup) {
  chain <- results$chains[[k]]
  shown <- min(start_states, nrow(chain))
  path <- chain[seq_len(shown), , drop = FALSE]
  limits <- plane_limits(path)
  graphics::plot(NA, xlim = limits, ylim = limits, asp = 1, xlab = "first coordinate",
                 ylab = "second coordinate",
                 main = sprintf("Chain %d: its first %d states, warm-up included", k, shown))
  draw_target_contours(results)
  graphics::lines(path[, 1], path[, 2], col = chain_colour(k, 0.6), lwd = 0.7)
  graphics::points(path[1, 1], path[1, 2], pch = 4, cex = 2, lwd = 2)
  graphics::mtext(sprintf("x: the start, where the chain stays %d states",
                          states_at_start(chain)), side = 3, line = 0.2, cex = 0.7)
}

# The retained draws of the chains as points (every `every`-th of them), the chains'
# points interleaved so that none covers the others; the legend of several chains in a
# right margin widened for it, off the data.
draw_retained_scatter <- function(results, chains, warmup, main, every = 1) {
  if (length(chains) > 1) {
    margins <- graphics::par(mar = graphics::par("mar") + c(0, 0, 0, 5.5))
    on.exit(graphics::par(margins))
  }
  n <- nrow(results$chains[[1]])
  kept <- seq(warmup + 1, n, by = every)
  x1 <- unlist(lapply(chains, function(k) results$chains[[k]][kept, 1]))
  x2 <- unlist(lapply(chains, function(k) results$chains[[k]][kept, 2]))
  limits <- plane_limits(x1, x2)
  colours <- rep(chain_colour(chains, if (length(chains) > 1) 0.3 else 0.35),
                 each = length(kept))
  order <- order(rep(seq_along(kept), length(chains)))
  graphics::plot(x1[order], x2[order], pch = ".", col = colours[order], xlim = limits,
                 ylim = limits, asp = 1, xlab = "first coordinate", ylab = "second coordinate",
                 main = main)
  draw_target_contours(results)
  graphics::mtext(sprintf("retained draws, states %d to %d%s", warmup + 1, n,
                          if (every > 1) sprintf(", every %dth", every) else ""),
                  side = 3, line = 0.2, cex = 0.7)
  graphics::mtext(contour_note_of(results), side = 1, line = 3.4, cex = 0.65)
  chain_legend(chains, "right")
}

# --- the files -----------------------------------------------------------------------------

# Writes every plot of the folder and returns the paths.
write_plots <- function(results, warmup, progress) {
  folder <- results$folder
  written <- character()
  save <- function(name, width, height, draw)
    written <<- c(written, save_png(folder, name, progress, width, height, function() {
      draw()
      caption(results)
    }))
  usable <- finite_chains(results)
  for (k in setdiff(seq_along(results$chains), usable))
    progress(paste0("no plots of chain ", k, ": it holds non-finite values"))
  shown <- function(title, values, draw, positive = FALSE)
    guarded_panel(title, progress, values, draw, positive)
  note <- variant_note(results)
  save("adaptation.png", 13, 5, function() {
    panel_par()
    if (!has_adaptation_run(results)) return(draw_variant_note(note))
    graphics::layout(matrix(1:2, 1))
    panel_par()
    shown("beta over the adaptation run", results$log$progress$beta,
          function() draw_adaptation_beta(results))
    draw_adaptation_acceptance(results)
  })
  if (results$dimension == 1) {
    if (!is.null(results$g)) {
      save("g.png", 8, 5.5, function() {
        panel_par()
        shown("the learned g", results$g, function() draw_line_curve(results, "g"))
      })
      save("sigma.png", 8, 5.5, function() {
        panel_par()
        shown("the learned sigma", results$sigma, function() draw_line_curve(results, "sigma"),
              positive = TRUE)
      })
    }
    if (!is.null(results$trajectory))
      save("trajectory.png", 8, 5.5, function() {
        panel_par()
        shown("the adaptation's states", results$trajectory,
              function() draw_trajectory_histogram(results))
      })
    for (k in usable) {
      save(paste0("chain", k, "-trace.png"), 16, 4.5, function() {
        graphics::layout(matrix(1:3, 1))
        panel_par()
        shown(paste("the start of chain", k), results$chains[[k]],
              function() draw_start_trace(results, "x", k, warmup))
        shown(paste("chain", k), results$chains[[k]],
              function() draw_whole_trace(results, "x", k, warmup))
        shown("the rank histograms", results$chains[usable],
              function() draw_rank_histograms(results, "x", usable, warmup))
      })
      save(paste0("chain", k, "-histogram.png"), 8, 5.5, function() {
        panel_par()
        shown(paste("the histogram of chain", k), results$chains[[k]],
              function() draw_histogram(results, k, warmup))
      })
    }
  } else {
    if (!is.null(results$g)) {
      for (which in c("g", "sigma"))
        save(paste0(which, ".png"), 13, 5.8, function() {
          panel_par()
          shown(paste("the learned", which), results[[which]],
                function() draw_plane_maps(results, which), positive = which == "sigma")
        })
    }
    if (!is.null(results$trajectory))
      save("trajectory.png", 8, 8, function() {
        panel_par()
        shown("the adaptation's states", results$trajectory,
              function() draw_trajectory_plane(results))
      })
    for (k in usable) {
      save(paste0("chain", k, "-scatter.png"), 13, 6.8, function() {
        graphics::layout(matrix(1:2, 1))
        panel_par()
        shown(paste("the start of chain", k), results$chains[[k]],
              function() draw_start_path(results, k, warmup))
        shown(paste("chain", k, "in the plane"), results$chains[[k]],
              function() draw_retained_scatter(results, k, warmup,
                                               sprintf("Chain %d in the plane", k)))
      })
    }
    if (length(usable))
      save("trace.png", 18, 8, function() {
        graphics::layout(matrix(1:6, 2, byrow = TRUE))
        panel_par()
        for (coordinate in c("x1", "x2")) {
          states <- lapply(results$chains[usable], function(chain) chain[, coordinate])
          shown(paste("the chains' start,", coordinate), states,
                function() draw_start_trace(results, coordinate, usable, warmup))
          shown(paste("the chains,", coordinate), states,
                function() draw_whole_trace(results, coordinate, usable, warmup))
          shown(paste("the rank histograms,", coordinate), states,
                function() draw_rank_histograms(results, coordinate, usable, warmup))
        }
      })
  }
  written
}

# The chains that hold only finite states; no others are drawn.
finite_chains <- function(results) {
  which(vapply(results$chains, function(chain) all(is.finite(chain)), TRUE))
}

# One page with what a researcher looks at first: the learned scale, the adaptation, the
# chains' start and their retained draws against the target, and the diagnostics summary.
# The panels a run has (a run without g or an adaptation run has a note that says what it
# is in their place) are laid out three to a row, each coordinate's start, chains and rank
# histograms a row of their own; a row of the others with fewer than three shares its
# width between them, so that no cell is empty. The summary is a column of its own beside
# them.
write_overview <- function(results, table, progress) {
  warmup <- table$warmup[1]
  usable <- finite_chains(results)
  coordinates <- coordinate_names(results)
  shown <- function(title, values, draw, positive = FALSE)
    function() guarded_panel(title, progress, values, draw, positive)
  chains <- results$chains[usable]
  states <- function(k) lapply(chains, function(chain) chain[, k])
  panels <- list()
  add <- function(panel) panels[[length(panels) + 1]] <<- panel
  note <- variant_note(results)
  if (!is.null(note)) add(function() draw_variant_note(note))
  if (results$dimension == 1) {
    if (!is.null(results$g)) {
      add(shown("the learned g", results$g, function() draw_line_curve(results, "g")))
      add(shown("the learned sigma", results$sigma, function() draw_line_curve(results, "sigma"),
                positive = TRUE))
    }
    if (!is.null(results$trajectory))
      add(shown("the adaptation's states", results$trajectory,
                function() draw_trajectory_histogram(results)))
  } else {
    if (!is.null(results$g))
      for (which in c("g", "sigma")) local({
        which <- which
        add(shown(paste("the learned", which), results[[which]], function() {
          graphics::par(mar = graphics::par("mar") + c(0, 0, 0, 5))
          scale <- map_scale(results, which)
          window <- visited_window(results)
          drawn <- draw_plane_map(results, scale, window,
                                  paste0(scale$title, ", where the adaptation went"))
          graphics::mtext(sprintf("window [%.3g, %.3g] x [%.3g, %.3g]", drawn$x1[1],
                                  drawn$x1[2], drawn$x2[1], drawn$x2[2]),
                          side = 3, line = 0.2, cex = 0.7)
          draw_margin_key(scale)
          panel_par()
        }, positive = which == "sigma"))
      })
    if (!is.null(results$trajectory))
      add(shown("the adaptation's states", results$trajectory,
                function() draw_trajectory_plane(results)))
  }
  if (has_adaptation_run(results)) {
    add(shown("beta over the adaptation run", results$log$progress$beta,
              function() draw_adaptation_beta(results)))
    add(function() draw_adaptation_acceptance(results))
  }
  if (length(usable)) {
    if (results$dimension == 1) {
      add(shown("the chains' histogram", chains, function() draw_histogram(results, usable, warmup)))
    } else {
      add(shown("all chains in the plane", chains, function()
        draw_retained_scatter(results, usable, warmup, "All chains in the plane", every = 5)))
    }
  }
  rows <- split(seq_along(panels), ceiling(seq_along(panels) / 3))
  if (length(usable)) {
    for (k in seq_along(coordinates)) local({
      coordinate <- coordinates[k]
      values <- states(k)
      add(shown(paste("the chains' start,", coordinate), values,
                function() draw_start_trace(results, coordinate, usable, warmup)))
      add(shown(paste("the chains,", coordinate), values,
                function() draw_whole_trace(results, coordinate, usable, warmup)))
      add(shown(paste("the rank histograms,", coordinate), values,
                function() draw_rank_histograms(results, coordinate, usable, warmup)))
      rows[[length(rows) + 1]] <<- length(panels) - 2:0
    })
  }
  # the panels' columns of six parts each, so that a row of one, two or three panels fills them
  cells <- do.call(rbind, lapply(rows, function(row) rep(row, each = 6 / length(row))))
  text <- overview_summary(results, table)
  save_png(results$folder, "overview.png", progress, 21, 4.6 * max(2, length(rows)), function() {
    graphics::layout(cbind(cells, length(panels) + 1), widths = c(rep(1 / 2, 6), 1.3))
    panel_par()
    for (panel in panels) panel()
    graphics::par(mar = c(1, 1, 1, 1))
    graphics::plot.new()
    # as large as the column holds: its widest line within the column, its lines within
    # the page's height
    size <- min(1.3, 0.98 / max(graphics::strwidth(text, family = "mono", cex = 1)),
                0.98 / (length(text) * graphics::strheight("M", family = "mono", cex = 1) * 1.6))
    graphics::text(0, 1, paste(text, collapse = "\n"), adj = c(0, 1), family = "mono",
                   cex = size)
    caption(results)
  })
}

overview_summary <- function(results, table) {
  verdict <- mixing_verdict(table, results$joint)
  pooled <- table[table$chain == "all", ]
  chains <- table[table$chain != "all", ]
  n <- nrow(results$chains[[1]])
  warmup <- table$warmup[1]
  lines <- c(paste0(results$program, ": ", kind_title(results)),
             sprintf("warm-up: first %d of %d states dropped per chain", warmup, n), "")
  for (i in seq_len(nrow(pooled))) {
    row <- pooled[i, ]
    lines <- c(lines, sprintf("%s: R-hat %.4f  bulk ESS %.0f  tail ESS %.0f", row$coordinate,
                              row$rhat, row$ess_bulk, row$ess_tail),
               sprintf("    mean %.4f (MCSE %.4f)  sd %.4f", row$mean, row$mcse_mean, row$sd),
               sprintf("    KS %.4f on %d draws every %d states (p %.3g, approx.)",
                       row$ks_distance, as.integer(row$ks_draws), as.integer(row$ks_lag),
                       row$ks_p_value),
               sprintf("    ESS per 1000 draws %.1f bulk, %.1f tail", row$ess_bulk_per_1000,
                       row$ess_tail_per_1000),
               sprintf("    ESS per second %.0f bulk, %.0f tail", row$ess_bulk_per_second,
                       row$ess_tail_per_second),
               sprintf("    mean squared jump %.4f", row$msjd))
  }
  lines <- c(lines, "", "chain coord    mean  z_mean      sd   z_sd  accept  at start")
  for (i in seq_len(nrow(chains))) {
    row <- chains[i, ]
    lines <- c(lines, sprintf("%5s %5s %7.3f %7.2f %7.3f %6.2f %7s %9d", row$chain,
                              row$coordinate, row$mean, row$z_mean, row$sd, row$z_sd,
                              if (is.na(row$acceptance_rate)) "-"
                              else sprintf("%.3f", row$acceptance_rate),
                              as.integer(row$states_at_start)))
  }
  if (results$target$default && results$kind == "two_mode") {
    lines <- c(lines, "", "share of states in the mode at 0 / at 10:",
               sprintf("  chain %s: %.3f / %.3f", chains$chain, chains$share_mode_0,
                       chains$share_mode_10))
  } else if (!results$target$default && any(is.finite(chains$share_mode_0))) {
    splits <- vapply(results$target$coordinates, function(m) if (is.null(m$split)) NA else m$split, 0)
    lines <- c(lines, "", "share of states below / above the valley:",
               sprintf("  chain %s %s (at %s): %.3f / %.3f", chains$chain, chains$coordinate,
                       format(splits[chains$coordinate]), chains$share_mode_0,
                       chains$share_mode_10)[is.finite(chains$share_mode_0)])
  }
  checks <- verdict_checks(warmup, length(results$chains), results$target)
  lines <- c(lines, "", paste0("verdict: ", verdict$outcome),
             if (verdict$short && is.finite(verdict$length_needed))
               sprintf("  least ESS %.0f of %d: chains of about %.0f states", verdict$least_ess,
                       verdict$needed_ess, verdict$length_needed))
  for (check in names(checks)) {
    failing <- verdict$failures[[check]]
    lines <- c(lines, sprintf("  %-16s %s", checks[[check]]$title,
                              if (length(failing)) paste0("FAILS: ", paste(failing, collapse = ", "))
                              else "passes"))
  }
  c(lines, "", if (has_adaptation_run(results))
    sprintf("adaptation acceptance %.3f%%, final beta %s",
            100 * results$log$adaptation_acceptance, format(results$log$final_beta))
    else "no adaptation run: the scale is fixed")
}
