# The targets the programs sample, as distributions of one coordinate.
#
# Standard normal: every coordinate of the one- and two-dimensional standard normal targets.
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

# The target of one coordinate for a kind of experiment.
target_of <- function(kind) {
  if (kind == "two_mode")
    list(name = "two-mode mixture of N(0,1) and N(10,1)", mean = 5, sd = two_mode_sd,
         density = two_mode_density, cdf = two_mode_cdf, modes = c(0, 10), split = 5)
  else
    list(name = "standard normal", mean = 0, sd = 1, density = dnorm, cdf = pnorm)
}
