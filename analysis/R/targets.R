# The targets the programs sample, each one definition by name and parameters: the marginal
# distribution of every coordinate (density, distribution function, quantiles, mean, sd and
# the check the chains get), exact draws and, in the plane, the joint log density and the
# functionals of both coordinates whose laws are known exactly.
#
# A run names its target in its record run.json ("target": name, parameters and each
# coordinate's mean and sd); a run without one samples its program's own target, the
# standard normal (every coordinate) or, in ex2-change3, the two-mode target below.
#
# Two-mode target of ex2-change3: the unnormalised density is
#   f(x) = exp(-x^2/2)                          for x < 0,
#          exp(-x^2/2) + exp(-(x-10)^2/2)       for 0 <= x <= 10,
#          exp(-(x-10)^2/2)                     for x > 10,
# that is the equal-weight mixture of N(0,1) and N(10,1) with the farther component left
# out beyond the modes. Its integral is sqrt(2 pi) * Z with Z = 1 + Phi(10) - Phi(-10), and
# it is symmetric about 5, so its mean is 5 and each side of 5 holds half of its mass.

two_mode_normaliser <- 1 + pnorm(10) - pnorm(-10)

two_mode_density <- function(x) {
  inner <- dnorm(x) + dnorm(x - 10)
  ifelse(x < 0, dnorm(x), ifelse(x > 10, dnorm(x - 10), inner)) / two_mode_normaliser
}

two_mode_cdf <- function(x) {
  middle <- pnorm(x) + pnorm(x - 10) - pnorm(-10)
  upper <- pnorm(10) - pnorm(-10) + pnorm(x - 10)
  ifelse(x < 0, pnorm(x), ifelse(x > 10, upper, middle)) / two_mode_normaliser
}

# Its standard deviation: the second moment about 5 is 1 + 25 = 26 for each component, less
# what the left-out tails beyond the modes carry, integrated here once.
two_mode_sd <- sqrt(stats::integrate(function(x) (x - 5)^2 * two_mode_density(x), -Inf, 5,
                                     rel.tol = 1e-12)$value * 2)

# --- how a coordinate is checked ---------------------------------------------------------

# The mean and sd checks read z = (sd - target sd) / MCSE of the sd as standard normal. That
# needs a finite fourth moment and, at the chains' lengths, a moderate kurtosis: over 300
# exact chains of 90000 draws each no |z| of the sd reached 4 at kurtosis 100 or 300, but
# 5.5% of them did for the funnel's second coordinate (kurtosis 3 exp(9) = 24000), whose
# sample sd is far from normal. Coordinates beyond this kurtosis are checked by quantiles.
kurtosis_limit <- 100

check_of <- function(kurtosis) {
  if (is.finite(kurtosis) && kurtosis <= kurtosis_limit) "moments" else "quantiles"
}

# The probabilities of the quantile check.
checked_probabilities <- c(0.05, 0.25, 0.5, 0.75, 0.95)

# --- numerical marginals -----------------------------------------------------------------

# The accuracy of every marginal found by numerical integration: stats::integrate's
# estimated error at most 1e-10 of the value, or 1e-14 where the value is smaller than
# that (far out in a tail); the pieces between the integrand's turning points are
# integrated apart, so that no narrow feature falls between the rule's points.
integration_tolerance <- list(relative = 1e-10, absolute = 1e-14)

integrate_pieces <- function(integrand, edges) {
  edges <- sort(unique(edges))
  sum(vapply(seq_len(length(edges) - 1), function(i)
    stats::integrate(integrand, edges[i], edges[i + 1], subdivisions = 1000L,
                     rel.tol = integration_tolerance$relative,
                     abs.tol = integration_tolerance$absolute)$value, 0))
}

# A function of one point applied to a vector, once per distinct finite value; at the
# infinities it takes `at_infinity` (its value at -Inf and at +Inf).
pointwise <- function(f, at_infinity) function(x) {
  values <- unique(x[is.finite(x)])
  result <- rep(NA_real_, length(x))
  result[is.finite(x)] <- vapply(values, f, 0)[match(x[is.finite(x)], values)]
  result[x == -Inf & !is.na(x)] <- at_infinity[1]
  result[x == Inf & !is.na(x)] <- at_infinity[2]
  result
}

# The quantiles of a continuous distribution function, by bisection to 1e-12 of `scale`.
numeric_quantile <- function(cdf, scale) function(p) vapply(p, function(q) {
  lower <- -scale
  upper <- scale
  while (cdf(lower) > q) lower <- 2 * lower
  while (cdf(upper) < q) upper <- 2 * upper
  stats::uniroot(function(x) cdf(x) - q, c(lower, upper), tol = 1e-12 * scale)$root
}, 0)

# --- the marginals -----------------------------------------------------------------------

marginal <- function(density, cdf, quantile, mean, sd, kurtosis, why = NULL, split = NULL) {
  list(density = density, cdf = cdf, quantile = quantile, mean = mean, sd = sd,
       kurtosis = kurtosis, check = check_of(kurtosis), why = why, split = split)
}

normal_marginal <- function(mean = 0, sd = 1) {
  marginal(function(x) stats::dnorm(x, mean, sd), function(x) stats::pnorm(x, mean, sd),
           function(p) stats::qnorm(p, mean, sd), mean, sd, 3)
}

# A mixture of normals: weights, means and sds of its components; its moments from theirs
# (the fourth central moment of N(m, s^2) about c is 3 s^4 + 6 s^2 d^2 + d^4, d = m - c).
normal_mixture_marginal <- function(weights, means, sds, split = NULL) {
  mean <- sum(weights * means)
  d <- means - mean
  second <- sum(weights * (sds^2 + d^2))
  fourth <- sum(weights * (3 * sds^4 + 6 * sds^2 * d^2 + d^4))
  total <- function(f) function(x) {
    sum <- numeric(length(x))
    for (i in seq_along(weights)) sum <- sum + weights[i] * f(x, means[i], sds[i])
    sum
  }
  cdf <- total(stats::pnorm)
  marginal(total(stats::dnorm), cdf, numeric_quantile(cdf, sqrt(second)), mean,
           sqrt(second), fourth / second^2, split = split)
}

# Student t with df degrees of freedom and unit scale: mean 0 for df > 1, variance
# df / (df - 2) for df > 2 (infinite for 1 < df <= 2), kurtosis 3 + 6 / (df - 4) for df > 4.
student_t_marginal <- function(df) {
  marginal(function(x) stats::dt(x, df), function(x) stats::pt(x, df),
           function(p) stats::qt(p, df), if (df > 1) 0 else NA_real_,
           if (df > 2) sqrt(df / (df - 2)) else if (df > 1) Inf else NA_real_,
           if (df > 4) 3 + 6 / (df - 4) else Inf,
           why = if (df <= 4) paste0(
             "Student t with df <= 4: its variance is infinite for df <= 2 and its fourth ",
             "moment for df <= 4, so the error of a chain's sd is unbounded"))
}

# The ridge's second coordinate: with w = x1 / 10 standard normal and c = 100 b,
# x2 = c (1 - w^2) + e with e standard normal, so
#   P(x2 <= t) = 2 int_0^inf Phi(t + c (w^2 - 1)) phi(w) dw,
#   density    = 2 int_0^inf phi(t + c (w^2 - 1)) phi(w) dw,
# the integrand turning where t + c (w^2 - 1) = 0. Mean 0 (E w^2 = 1), variance 1 + 2 c^2
# (Var w^2 = 2), fourth central moment 60 c^4 + 12 c^2 + 3 (that of w^2 about 1 is 60).
ridge_second_marginal <- function(b) {
  c <- 100 * b
  turning <- function(t) if (c != 0 && 1 - t / c > 0) sqrt(1 - t / c) else numeric()
  over_w <- function(f) function(t)
    2 * integrate_pieces(function(w) f(t + c * (w^2 - 1)) * stats::dnorm(w), c(0, turning(t), Inf))
  cdf <- pointwise(over_w(stats::pnorm), c(0, 1))
  variance <- 1 + 2 * c^2
  marginal(pointwise(over_w(stats::dnorm), c(0, 0)), cdf,
           numeric_quantile(cdf, sqrt(variance)), 0, sqrt(variance),
           (60 * c^4 + 12 * c^2 + 3) / variance^2)
}

# The funnel's second coordinate: given v ~ N(0, s^2) it is N(0, exp(v)), so
#   P(x2 <= t) = int Phi(t exp(-v / 2)) phi(v / s) / s dv,
#   density    = int phi(t exp(-v / 2)) exp(-v / 2) phi(v / s) / s dv,
# the integrand turning near v = 2 log |t| and, for the density, near v = -s^2 / 2; at
# t = 0 the density is phi(0) E exp(-v / 2) = phi(0) exp(s^2 / 8) and the cdf 1/2. Both are
# integrated over |v| <= k s with k = (s + sqrt(s^2 + 400)) / 2 (k^2 - k s = 100): beyond,
# the integrands are below phi(k) exp(k s / 2) = exp(-50) / sqrt(2 pi), 8e-23. Mean 0,
# variance E exp(v) = exp(s^2 / 2), kurtosis 3 E exp(2 v) / exp(s^2) = 3 exp(s^2).
funnel_second_marginal <- function(s) {
  weight <- function(v) stats::dnorm(v, 0, s)
  reach <- s * (s + sqrt(s^2 + 400)) / 2
  edges <- function(t)
    c(-reach, -s^2 / 2, 0, if (t != 0) min(max(2 * log(abs(t)), -reach), reach), reach)
  cdf <- pointwise(function(t) if (t == 0) 0.5 else
    integrate_pieces(function(v) stats::pnorm(t * exp(-v / 2)) * weight(v), edges(t)), c(0, 1))
  density <- pointwise(function(t) if (t == 0) stats::dnorm(0) * exp(s^2 / 8) else
    integrate_pieces(function(v) stats::dnorm(t * exp(-v / 2)) * exp(-v / 2) * weight(v),
                     edges(t)), c(0, 0))
  kurtosis <- 3 * exp(s^2)
  marginal(density, cdf, numeric_quantile(cdf, exp(s^2 / 4)), 0, exp(s^2 / 4), kurtosis,
           why = if (check_of(kurtosis) == "quantiles") sprintf(paste0(
             "the funnel's second coordinate has kurtosis 3 exp(sd^2) = %.0f, so the error ",
             "of a chain's sd is far from normal at these lengths"), kurtosis))
}

# --- functionals of the plane ------------------------------------------------------------

# A function of both coordinates whose law under the target is known exactly, checked on
# the pooled draws beside the marginals: `value(x1, x2)` per draw, and the exact `mean`,
# `sd` (NULL: not checked) and `quantile` (a function of p, or NULL). They see what the
# marginals cannot: the dependence between the coordinates.
joint_functional <- function(name, value, mean, sd = NULL, quantile = NULL, why)
  list(name = name, value = value, mean = mean, sd = sd, quantile = quantile, why = why)

# x1 x2: E[x1 x2] is the correlation of unit-variance coordinates of mean 0.
product_functional <- function(rho)
  joint_functional("x1 x2", function(x1, x2) x1 * x2, rho,
                   why = sprintf("E[x1 x2] = %s, the correlation", format(rho)))

# --- the targets -------------------------------------------------------------------------

# Each family: its dimension, its parameters with their defaults and valid ranges, and its
# definition: a title, the marginal of each coordinate, exact draws (n of them, a matrix
# with a column per coordinate) and, in the plane, the joint log density up to a constant
# and the functionals checked on the pooled draws (`joint`).
target_families <- list(
  "student-t" = list(
    dimension = 1, defaults = c(df = 3),
    valid = list(df = c("greater than 0", function(v) v > 0)),
    define = function(p) list(
      title = sprintf("Student t with %s degrees of freedom, unit scale", format(p[["df"]])),
      coordinates = list(x = student_t_marginal(p[["df"]])),
      sample = function(n) cbind(x = stats::rt(n, p[["df"]])))),
  "scale-mixture" = list(
    dimension = 1, defaults = c(wide = 10, weight = 0.5),
    valid = list(wide = c("greater than 0", function(v) v > 0),
                 weight = c("from 0 to 1", function(v) v >= 0 && v <= 1)),
    define = function(p) list(
      title = sprintf("%s N(0, %s^2) + %s N(0, 1)", format(p[["weight"]]), format(p[["wide"]]),
                      format(1 - p[["weight"]])),
      coordinates = list(x = normal_mixture_marginal(c(p[["weight"]], 1 - p[["weight"]]),
                                                     c(0, 0), c(p[["wide"]], 1))),
      # the core, where the narrow component holds the mass, and one sd of the wide one out
      width_points = cbind(x = c(0, p[["wide"]])),
      sample = function(n)
        cbind(x = stats::rnorm(n) * ifelse(stats::runif(n) < p[["weight"]], p[["wide"]], 1)))),
  "two-modes" = list(
    dimension = 1, defaults = c(separation = 10),
    valid = list(separation = c("a number", is.finite)),
    define = function(p) {
      s <- p[["separation"]]
      list(title = sprintf("equal mixture of N(0, 1) and N(%s, 1)", format(s)),
           coordinates = list(x = normal_mixture_marginal(c(0.5, 0.5), c(0, s), c(1, 1),
                                                          split = s / 2)),
           sample = function(n) cbind(x = stats::rnorm(n) + s * (stats::runif(n) < 0.5)))
    }),
  ridge = list(
    dimension = 2, defaults = c(b = 0.05),
    valid = list(b = c("a number", is.finite)),
    define = function(p) {
      b <- p[["b"]]
      list(title = sprintf("ridge: x1 ~ N(0, 100), x2 | x1 ~ N(-%s (x1^2 - 100), 1)", format(b)),
           coordinates = list(x1 = normal_marginal(0, 10), x2 = ridge_second_marginal(b)),
           # the residual about the ridge's curve is N(0, 1) whatever x1
           joint = list(joint_functional(
             sprintf("x2 + %s (x1^2 - 100)", format(b)), function(x1, x2) x2 + b * (x1^2 - 100),
             0, 1, why = "the residual about the ridge's curve: mean 0, variance 1")),
           log_density = function(x1, x2)
             stats::dnorm(x1, 0, 10, log = TRUE) + stats::dnorm(x2 + b * (x1^2 - 100), log = TRUE),
           # on the ridge's curve at its centre and two sds of x1 out, where it is steeper
           width_points = cbind(x1 = c(0, 20), x2 = -b * (c(0, 20)^2 - 100)),
           sample = function(n) {
             x1 <- 10 * stats::rnorm(n)
             cbind(x1 = x1, x2 = -b * (x1^2 - 100) + stats::rnorm(n))
           })
    }),
  funnel = list(
    dimension = 2, defaults = c(sd = 3),
    valid = list(sd = c("greater than 0", function(v) v > 0)),
    define = function(p) {
      s <- p[["sd"]]
      list(title = sprintf("funnel: x1 = v ~ N(0, %s^2), x2 | v ~ N(0, exp(v))", format(s)),
           coordinates = list(x1 = normal_marginal(0, s), x2 = funnel_second_marginal(s)),
           # x2 standardised by its conditional sd exp(x1 / 2) is N(0, 1) whatever x1
           joint = list(joint_functional(
             "x2 exp(-x1/2)", function(x1, x2) x2 * exp(-x1 / 2), 0, 1, stats::qnorm,
             why = "x2 standardised by its sd given x1: N(0, 1)")),
           log_density = function(x1, x2)
             stats::dnorm(x1, 0, s, log = TRUE) + stats::dnorm(x2, 0, exp(x1 / 2), log = TRUE),
           # the neck and the mouth on the funnel's axis
           width_points = cbind(x1 = c(-4, 4), x2 = c(0, 0)),
           sample = function(n) {
             v <- s * stats::rnorm(n)
             cbind(x1 = v, x2 = exp(v / 2) * stats::rnorm(n))
           })
    }),
  mixture = list(
    dimension = 2, defaults = c(separation = 6),
    valid = list(separation = c("a number", is.finite)),
    define = function(p) {
      s <- p[["separation"]]
      coordinate <- normal_mixture_marginal(c(0.5, 0.5), c(0, s), c(1, 1), split = s / 2)
      list(title = sprintf("equal mixture of N((0, 0), I) and N((%s, %s), I)", format(s), format(s)),
           coordinates = list(x1 = coordinate, x2 = coordinate),
           # the line x1 + x2 = s halfway between the modes: by symmetry each side holds half
           joint = list(joint_functional(
             sprintf("x1 + x2 < %s", format(s)), function(x1, x2) as.numeric(x1 + x2 < s), 0.5,
             why = "the mass on the near side of the line between the modes: 1/2")),
           log_density = function(x1, x2) {
             near <- -(x1^2 + x2^2) / 2
             far <- -((x1 - s)^2 + (x2 - s)^2) / 2
             top <- pmax(near, far)
             top + log(exp(near - top) + exp(far - top))
           },
           sample = function(n) {
             shift <- s * (stats::runif(n) < 0.5)
             cbind(x1 = stats::rnorm(n) + shift, x2 = stats::rnorm(n) + shift)
           })
    }),
  correlated = list(
    dimension = 2, defaults = c(rho = 0.9),
    valid = list(rho = c("greater than -1, less than 1", function(v) v > -1 && v < 1)),
    define = function(p) {
      rho <- p[["rho"]]
      list(title = sprintf("normal with unit variances and correlation %s", format(rho)),
           coordinates = list(x1 = normal_marginal(), x2 = normal_marginal()),
           joint = list(product_functional(rho)),
           log_density = function(x1, x2) -(x1^2 - 2 * rho * x1 * x2 + x2^2) / (2 * (1 - rho^2)),
           sample = function(n) {
             x1 <- stats::rnorm(n)
             cbind(x1 = x1, x2 = rho * x1 + sqrt(1 - rho^2) * stats::rnorm(n))
           })
    }))

# The programs' own targets, which the analysis has always checked: their text, checks
# and pictures stay those of a run without a record.
default_target_names <- c("standard-normal", "ex2-two-modes")

# The two-mode target's kurtosis is the full mixture's, (5^4 + 6 5^2 + 3) / 26^2, to within
# what its left-out tails hold (Phi(-10), 8e-24).
default_target <- function(name, dimension) {
  coordinate <- if (name == "ex2-two-modes")
    c(marginal(two_mode_density, two_mode_cdf, numeric_quantile(two_mode_cdf, two_mode_sd), 5,
               two_mode_sd, (5^4 + 6 * 5^2 + 3) / 26^2, split = 5),
      list(name = "two-mode mixture of N(0,1) and N(10,1)"))
  else c(marginal(dnorm, pnorm, qnorm, 0, 1, 3), list(name = "standard normal"))
  names <- if (dimension == 1) "x" else c("x1", "x2")
  list(name = name, parameters = numeric(), label = name, title = coordinate$name,
       dimension = dimension, default = TRUE,
       coordinates = setNames(rep(list(coordinate), dimension), names),
       joint = if (dimension == 2) list(product_functional(0)))
}

# The target `name` with `parameters` (a named list or vector; those left out take their
# defaults) for a program of `dimension` coordinates. A name, parameter or value the
# definitions do not know is an error.
target_definition <- function(name, parameters = list(), dimension = NULL) {
  if (name %in% default_target_names) {
    if (length(parameters))
      analysis_error("the target ", name, " has no parameters, given ",
                     paste(names(parameters), collapse = ", "))
    if (name == "ex2-two-modes" && !identical(as.numeric(dimension), 1))
      analysis_error("the target ex2-two-modes is one-dimensional")
    return(default_target(name, if (is.null(dimension)) 1 else dimension))
  }
  family <- target_families[[name]]
  if (is.null(family))
    analysis_error("unknown target '", name, "' (the analysis knows ",
                   paste(c(default_target_names, names(target_families)), collapse = ", "), ")")
  if (!is.null(dimension) && dimension != family$dimension)
    analysis_error("the target ", name, " has ", family$dimension, " coordinate(s), the run ",
                   dimension)
  given <- vapply(parameters, function(v) suppressWarnings(as.numeric(v)), 0)
  unknown <- setdiff(names(given), names(family$defaults))
  if (length(unknown))
    analysis_error("the target ", name, " has no parameter ", paste(unknown, collapse = ", "),
                   " (its parameters: ", paste(names(family$defaults), collapse = ", "), ")")
  values <- family$defaults
  values[names(given)] <- given
  for (key in names(values))
    if (is.na(values[[key]]) || !family$valid[[key]][[2]](values[[key]]))
      analysis_error("the target ", name, "'s parameter ", key, " = ", format(values[[key]]),
                     " is out of range (", family$valid[[key]][[1]], ")")
  definition <- family$define(values)
  label <- paste0(name, ":", paste0(names(values), "=", vapply(values, format, ""),
                                    collapse = ","))
  target <- c(list(name = name, parameters = values, label = label,
                   dimension = family$dimension, default = FALSE), definition)
  if (target$dimension == 2) target$levels <- mass_levels(target)
  target
}

# --- the planar contours -----------------------------------------------------------------

target_masses <- c(0.5, 0.9, 0.99, 0.999)

# R's random numbers for one computation, with the session's own left as they were.
with_seed <- function(seed, expression) {
  saved <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit(if (is.null(saved)) rm(".Random.seed", envir = globalenv())
          else assign(".Random.seed", saved, globalenv()))
  set.seed(seed)
  expression
}

# The log density above which the target holds each share in `target_masses` of its mass
# (the region of highest density): the 1 - p quantile of the log density of 200000 exact
# draws with a fixed seed. The mass inside the drawn contour is p within sqrt(p (1 - p) / n):
# 0.0011 at 50%, 0.00007 at 99.9%.
mass_levels <- function(target, draws = 200000) {
  x <- with_seed(20261231, target$sample(draws))
  stats::quantile(target$log_density(x[, 1], x[, 2]), 1 - target_masses, names = FALSE)
}

# --- the target's local width -----------------------------------------------------------

# The local width of a target at a point: the sd of its narrowest direction there, 1 / sqrt
# of the largest eigenvalue of the Hessian of -log density (on the line 1 / sqrt(-(log f)''));
# NA where that eigenvalue is not positive (between modes). By central differences of step
# 1e-3, exact for the funnel's axis, within 1e-6 relative elsewhere. The targets whose
# width varies name two points, `width_points` (a row each), at which a scale's ratio of
# sigma is set against the ratio of the widths: funnel (-4, 0) and (4, 0), width 0.135 and
# 3 (x2's sd exp(x1 / 2), then x1's, 3); ridge (0, 5) and (20, -15) on its curve, width 1
# and 0.447 (1 / sqrt(1 + (2 b x1)^2) across it); scale-mixture 0 and 10, width 1.05 and 10.
local_width <- function(target, point) {
  h <- 1e-3
  if (target$dimension == 1) {
    f <- function(x) -log(target$coordinates[[1]]$density(x))
    curvature <- (f(point + h) - 2 * f(point) + f(point - h)) / h^2
  } else {
    f <- function(x) -target$log_density(x[1], x[2])
    e <- diag(2) * h
    hessian <- matrix(0, 2, 2)
    for (i in 1:2) for (j in 1:2)
      hessian[i, j] <- (f(point + e[, i] + e[, j]) - f(point + e[, i] - e[, j]) -
                        f(point - e[, i] + e[, j]) + f(point - e[, i] - e[, j])) / (4 * h^2)
    curvature <- max(eigen((hessian + t(hessian)) / 2, symmetric = TRUE, only.values = TRUE)$values)
  }
  if (is.finite(curvature) && curvature > 0) 1 / sqrt(curvature) else NA_real_
}

# The targets' width points with their default parameters, as a page says them: "funnel at
# (-4, 0) and (4, 0), ...".
width_points_text <- function() {
  named <- Filter(Negate(is.null), lapply(names(target_families), function(name) {
    points <- target_definition(name)$width_points
    if (is.null(points)) return(NULL)
    at <- apply(points, 1, function(p) if (length(p) == 1) format(p) else
      paste0("(", paste(vapply(p, format, ""), collapse = ", "), ")"))
    paste0(name, " at ", at[1], " and ", at[2])
  }))
  paste(unlist(named), collapse = ", ")
}

# --- the target of a run -----------------------------------------------------------------

# The target of a results folder: its record's, where that names one, checked against the
# record's mean and sd of every coordinate (null where infinite or undefined; the same to
# 1e-9 of the value, the record holding its doubles to the last digit), or the program's own.
run_target <- function(results, record_target = results$run_record$target) {
  own <- if (results$kind == "two_mode") "ex2-two-modes" else "standard-normal"
  if (is.null(record_target)) return(default_target(own, results$dimension))
  path <- file.path(results$folder, "run.json")
  parameters <- record_target$parameters
  if (is.null(parameters) || identical(parameters, NA)) parameters <- list()
  target <- tryCatch(target_definition(record_target$name, parameters, results$dimension),
                     analysis_error = function(e)
                       analysis_error("'", path, "' names a target the analysis cannot check: ",
                                      conditionMessage(e)))
  target$default <- target$name == own
  recorded <- record_target$coordinates
  if (!is.null(recorded) && length(recorded) != length(target$coordinates))
    analysis_error("'", path, "' gives ", length(recorded), " coordinate(s) of its target, the ",
                   "run has ", length(target$coordinates))
  number <- function(v) if (is.numeric(v) && length(v) == 1) v else NA_real_
  for (i in seq_along(recorded)) for (moment in c("mean", "sd")) {
    theirs <- number(recorded[[i]][[moment]])
    ours <- target$coordinates[[i]][[moment]]
    agree <- if (is.finite(ours)) is.finite(theirs) && abs(theirs - ours) <= 1e-9 * max(1, abs(ours))
             else is.na(theirs)
    if (!agree)
      analysis_error("'", path, "' gives the ", moment, " of ", target$label, "'s coordinate ",
                     names(target$coordinates)[i], " as ", format(theirs, digits = 15),
                     ", the analysis' definition ", format(ours, digits = 15))
  }
  target
}
