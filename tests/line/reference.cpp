/*
 * Evaluates a whole one-dimensional adaptive Metropolis run in the plainest way, as a yardstick
 * for a faster one. The adaptation run fills the record x and addsign and tunes beta; g folds that
 * record into a curve and sigma turns the curve into the proposal scale. The scale is then
 * tabulated, five chains sample with the table or with the live record, and the acceptance
 * estimates close the report. The helpers read file-level state that run must set first. Draws
 * come from one generator, so their order, like the order of the floating-point operations, is
 * part of the result.
 */
#include "tests/line/reference.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "core/numeric.hpp"
#include "core/rand48.hpp"

namespace reference {

std::optional<Kind> kind_of(std::string_view program) {
  if (program == "norm1d-kernel3-14") return Kind::norm1d_kernel3_14;
  if (program == "ex1-kernel1") return Kind::ex1_kernel1;
  if (program == "ex2-change3") return Kind::ex2_change3;
  return std::nullopt;
}

namespace {

using core::divides;
using core::indicator;
using core::sq;

// Program-wide state, as the programs have it.
Kind kind;
// Helpers such as appsigma and the acceptance estimate take their bounds from here, so run copies
// the sizes before calling them.
Sizes sizes;
double alpha1, alpha2, bn, beta, C, ggamma, height, width;
std::vector<double> x;
std::vector<int> addsign, accept;
std::vector<double> appg, appsig, xlist;
core::Rand48 generator;

double drand48() { return generator.drand48(); }
double normal() { return core::normal(generator); }

// Ends the process with status 1 on failure, so callers use the returned file without a check and
// must close it themselves.
FILE* open_or_exit(const char* name) {
  FILE* fp = std::fopen(name, "w");
  if (fp == nullptr) {
    std::fprintf(stderr, "Unable to open output file '%s'.\n", name);
    std::exit(1);
  }
  return fp;
}

double logpi(double xx) {
  // Log density up to a constant, which cancels because only differences of logpi are used.
  if (kind != Kind::ex2_change3) return sq(xx) / -2.0;
  // Outside [0, 10] just the nearer of the two modes counts. At -1 the dropped term is exp(-60.5)
  // beside exp(-0.5), and far out both exponentials would underflow and leave log(0).
  if (xx < 0) return sq(xx) / -2.0;
  if (xx > 10) return sq(xx - 10) / -2.0;
  return std::log(std::exp(sq(xx) / -2.0) + std::exp(sq(xx - 10) / -2.0));
}

double eta(int nn) {
  // Both forms mean 1 / sqrt(nn + 5), for example 1/3 at nn = 4, but pow and sqrt need not round
  // alike, so merging them could change the last digits of a run.
  if (kind == Kind::ex2_change3) return 1 / std::sqrt(static_cast<double>(nn + 5));
  return 1 / std::pow(static_cast<double>(nn + 5), 0.5);
}

double K(double xx) {
  const double abdif = std::fabs(xx);
  if (kind == Kind::norm1d_kernel3_14) {
    const int inner = indicator(width > abdif);
    const int outer = indicator(width + width > abdif);
    // Gives height within width, 2 - 1 = 1; -height from width up to twice the width, 0 - 1 = -1;
    // and 0 beyond.
    return static_cast<double>(2 * inner - outer) * height;
  }
  const double p = std::pow(abdif, alpha1);
  return std::exp(-p / alpha2);
}

double g(int nn, double xx) {
  double val = 0.0;
  // Reads entries 0 to nn - 1, so nn = 0 gives 0 and iteration n depends on earlier iterations
  // alone. Each step shrinks the old value by 1 - eta and adds the new kernel term: with bn = 1, K
  // = 1 and two signs of +1 the value goes 0, 0.447, 0.673.
  for (int ii = 0; ii < nn; ++ii) {
    const double abdif = std::fabs(xx - x[ii]);
    const double t1 = (1 - eta(ii)) * val;
    const double t2 = eta(ii) * addsign[ii] / bn;
    val = K(abdif / bn) * t2 + t1;
  }
  return val;
}

double sigma(int nn, double xx) {
  if (kind == Kind::ex2_change3) {
    // Within 5 of the centre the pair is -1 and 1, outside it is 1 and 0. With d the distance, the
    // factor is 0.2 * 5^1.1 - 0.1 * d^1.1 + 0.1 inside and 0.1 * d^1.1 + 0.1 outside; the two meet
    // at d = 5.
    const int abdif1 = indicator(std::fabs(xx - 5) > 5) - indicator(5 >= std::fabs(xx - 5));
    const int abdif2 = indicator(5 >= std::fabs(xx - 5));
    double p = std::exp(beta);
    p = std::exp(g(nn, xx)) * p;
    const double t = std::pow(std::fabs(xx - 5), 1.1) * 0.1 * abdif1;
    return (std::pow(5, 1.1) * 0.2 * abdif2 + t + 0.1) * p;
  }
  double p = std::exp(beta);
  // The scale is exp(beta) * (1 + C|xx|)^ggamma * exp(g), so at xx = 0 the power factor is 1.
  const double q = std::pow(std::fabs(xx) * C + 1, ggamma);
  p = q * p;
  return std::exp(g(nn, xx)) * p;
}

double logaccprob(int nn, double xx, double yy) {
  // The proposal scale depends on the point it starts from, so the ratio needs the density of the
  // way back over that of the way there: the two log terms and the (u - w) * s term. With equal
  // scales they cancel and the difference of logpi is left.
  double d = logpi(yy) - logpi(xx);
  d = d + std::log(sigma(nn, xx));
  d = d - std::log(sigma(nn, yy));
  const double s = sq(xx - yy);
  const double u = 0.5 / sq(sigma(nn, xx));
  const double w = 0.5 / sq(sigma(nn, yy));
  return (u - w) * s + d;
}

double appsigma(double xx) {
  // Beyond the table the scale is computed from the record, with the same iterations - 1 entries
  // that the table was built from.
  if (xx < sizes.table_left || xx >= sizes.table_right) return sigma(sizes.iterations - 1, xx);
  // A cell serves its whole width with the value at its left edge: with left -50 and spacing 0.01,
  // xx = -49.985 falls in cell 1 and gets the value at -49.99. One cell's upper bound is the same
  // expression as the next one's lower bound, so rounding opens no gap between them.
  for (int ii = 0; ii < sizes.table_cells; ++ii)
    if (ii * sizes.table_spacing + sizes.table_left <= xx &&
        (ii + 1) * sizes.table_spacing + sizes.table_left > xx)
      return appsig[ii];
  // Reached when no cell holds xx, as for a NaN, which fails each comparison above.
  return std::numeric_limits<double>::quiet_NaN();
}

double applogaccprob(double xx, double yy) {
  double d = logpi(yy) - logpi(xx);
  d = d + std::log(appsigma(xx));
  d = d - std::log(appsigma(yy));
  const double s = sq(xx - yy);
  const double u = 0.5 / sq(appsigma(xx));
  const double w = 0.5 / sq(appsigma(yy));
  return (u - w) * s + d;
}

// The local acceptance estimate of each kind.
double a(double X) {
  const int nn = sizes.iterations - 1;
  if (kind == Kind::norm1d_kernel3_14) {
    // This kind averages the acceptance probability min(1, ratio) and draws no uniform, unlike the
    // counting branch below.
    std::vector<double> alphaproposal(sizes.trials);
    for (int ii = 0; ii < sizes.trials; ++ii) {
      const double Y = normal() * appsigma(X) + X;
      if (applogaccprob(X, Y) < 0)
        alphaproposal[ii] = std::exp(applogaccprob(X, Y));
      else if (applogaccprob(X, Y) >= 0)
        alphaproposal[ii] = 1.0;
      else
        alphaproposal[ii] = 0.0;  // a NaN ratio: a move the chain never makes
    }
    return core::mean(alphaproposal.data(), sizes.trials);
  }
  // The other kinds play out each trial and return the share accepted. A NaN ratio compares false
  // and so counts as a rejection.
  double tmpval = 0.0;
  for (int ii = 0; ii < sizes.trials; ++ii) {
    if (kind == Kind::ex1_kernel1) {
      const double Y = normal() * sigma(nn, X) + X;
      const double U = drand48();
      if (logaccprob(nn, X, Y) > std::log(U)) tmpval = tmpval + 1.0;
    } else {
      const double Y = normal() * appsigma(X) + X;
      const double U = drand48();
      if (applogaccprob(X, Y) > std::log(U)) tmpval = tmpval + 1.0;
    }
  }
  return tmpval / static_cast<double>(sizes.trials);
}

// Needs at least one value, since the last is written apart, without the ",\n" that follows the
// others.
void write_values(FILE* fp, const char* header, const std::vector<double>& values, const char* closing) {
  std::fputs(header, fp);
  for (std::size_t k = 0; k + 1 < values.size(); ++k) std::fprintf(fp, "%f,\n", values[k]);
  std::fprintf(fp, "%f", values.back());
  std::fputs(closing, fp);
}

// clock() measures processor time, so time spent waiting is not counted.
double seconds(std::clock_t start, std::clock_t end) {
  return static_cast<double>(end - start) / CLOCKS_PER_SEC;
}

}  // namespace

void run(Kind program, const core::Settings& settings, const Sizes& run_sizes, std::uint32_t seed) {
  // Each piece of file-level state is set anew here, so a second call in the same process starts
  // from a clean record and a freshly seeded generator.
  kind = program;
  sizes = run_sizes;
  const int N = sizes.iterations;
  const int L = sizes.chain_length;
  x.assign(N, 0.0);
  addsign.assign(N, 0);
  accept.assign(N, 0);
  appg.assign(sizes.table_cells, 0.0);
  appsig.assign(sizes.table_cells, 0.0);
  xlist.assign(L, 0.0);
  double time1, time2, time8;
  double chain_times[5];
  std::clock_t start, end;

  core::seedrand(generator, seed);
  alpha1 = settings.alpha1;
  alpha2 = settings.alpha2;
  bn = settings.bn;
  beta = settings.beta;
  C = settings.C;
  ggamma = settings.ggamma;
  height = settings.height;
  width = settings.width;

  // The adaptation run.
  double X = 0.0;
  double Y;
  double U;
  int numacc = 0;
  int n;
  std::printf("\nHere we go!\n\n");
  start = std::clock();
  for (n = 0; n < N; ++n) {
    // The normal draw comes before the uniform one; swapping them would change everything that
    // follows.
    Y = normal() * sigma(n, X) + X;
    U = drand48();
    if (logaccprob(n, X, Y) > std::log(U)) {
      X = Y;
      accept[n] = 1;
      numacc += 1;
      // Steps up by 0.766 and down by 0.234 of the step size balance when 23.4% of the proposals
      // are accepted. At n = 4 the step size is 1/3, so beta rises by 0.255 or falls by 0.078.
      beta = (1 / std::pow(static_cast<double>(n + 5), 0.5)) * 0.766 + beta;
    } else {
      accept[n] = 0;
      beta = beta - (1 / std::pow(static_cast<double>(n + 5), 0.5)) * 0.234;
    }
    // Evaluated after X and beta have changed. After an acceptance X equals Y, the log ratio is 0
    // and the sign is 1; after a rejection the old X is compared with Y under the lowered beta.
    // Entry n is not read by this call, as g(n, ...) stops before it.
    addsign[n] = logaccprob(n, X, Y) > std::log(0.234) ? 1 : -1;
    x[n] = X;
    if (divides(100, n)) {
      if (kind == Kind::norm1d_kernel3_14) {
        // The printed values use the moved X and the new beta, but still just the entries before
        // n.
        const double s = sigma(n, X);
        const double G = g(n, X);
        const double k = K(X);
        std::printf("n=%d,  X=%f,  Y=%f, K=%f,G=%f,sigma=%f, beta=%f,  accept=%d\n", n, X, Y, k, G, s, beta,
                    accept[n]);
      } else {
        std::printf("n=%d,  X=%f,  Y=%f,  beta=%f,  accept=%d\n", n, X, Y, beta, accept[n]);
      }
    }
  }
  end = std::clock();
  time1 = seconds(start, end);
  std::printf("Accepted %d out of %d (%.3f%%).\n", numacc, N, numacc * 100.0 / N);
  std::printf("final beta = %f\n\n", beta);

  // The tabulation and the curve files.
  const int nn = N - 1;
  if (kind != Kind::ex2_change3) {
    start = std::clock();
    for (int i = 0; i < sizes.table_cells; ++i) {
      X = i * sizes.table_spacing + sizes.table_left;
      appg[i] = g(nn, X);
      appsig[i] = sigma(nn, X);
    }
    std::vector<double> values(appg);
    // The last cell's value is repeated, so 10000 cells give a file of 10001 values.
    values.push_back(appg.back());
    std::printf("Writing gvals ...\n");
    FILE* fpg = open_or_exit("gvals");
    write_values(fpg, "gvals = c(", values, ")\n\n");
    std::fclose(fpg);
    values = appsig;
    values.push_back(appsig.back());
    std::printf("Writing sigvals ...\n");
    FILE* fpsig = open_or_exit("sigvals");
    write_values(fpsig, "sigvals = c(", values, ")\n\n");
    end = std::clock();
    time2 = seconds(start, end);
    std::fclose(fpsig);
    std::printf("Writing xvals ...\n");
    FILE* fpx = open_or_exit("xvals");
    write_values(fpx, "xvals = c(", x, ")\n\n");
    std::fputs("hist(xvals)", fpx);
    std::fclose(fpx);
    // Restarts the clock so that writing xvals is not charged to the first chain.
    start = std::clock();
  } else {
    for (int i = 0; i < sizes.table_cells; ++i) {
      X = i * sizes.table_spacing + sizes.table_left;
      appg[i] = g(nn, X);
      appsig[i] = sigma(nn, X);
    }
    // Started after the tabulation, so this kind's time covers the curve files alone.
    start = std::clock();
    const int first = static_cast<int>(sizes.graphleft * sizes.graphsp);
    const int last = static_cast<int>(sizes.graphright * sizes.graphsp);
    const int sp = static_cast<int>(sizes.graphsp);
    std::printf("Writing gvals ...\n");
    FILE* fpg = open_or_exit("gvals");
    std::fputs("gvals = c(", fpg);
    // The right end is left to the next line because it closes the vector and takes no comma. From
    // -50 to 50 with graphsp 100 that makes 10000 values here and one more there.
    for (int i = first; i < sizes.graphright * sizes.graphsp; ++i) std::fprintf(fpg, "%f,\n", g(n, i / sizes.graphsp));
    std::fprintf(fpg, "%f)\n\n", g(n, sizes.graphright));
    std::fprintf(fpg, "plot(((%d:%d)/%d), gvals, type='l')\n\n", first, last, sp);
    std::fclose(fpg);
    std::printf("Writing sigvals ...\n");
    FILE* fpsig = open_or_exit("sigvals");
    std::fputs("sigvals = c(", fpsig);
    for (int i = first; i < sizes.graphright * sizes.graphsp; ++i)
      std::fprintf(fpsig, "%f,\n", sigma(n, i / sizes.graphsp));
    std::fprintf(fpsig, "%f)\n\n", sigma(n, sizes.graphright));
    std::fprintf(fpsig, "plot(((%d:%d)/%d), sigvals, type='l')\n\n", first, last, sp);
    std::fclose(fpsig);
    end = std::clock();
    time2 = seconds(start, end);
    start = std::clock();
  }

  // The production chains.
  for (int k = 1; k <= 5; ++k) {
    std::printf("generating Markov Chain ...\n");
    if (kind == Kind::ex1_kernel1 && k > 1) std::printf("generating Markov Chain ...\n");
    // The chain starts uniformly in [0, 15), and this draw comes before the chain's proposals in
    // the stream.
    xlist[0] = drand48() * 15.0;
    numacc = 0;
    for (int i = 1; i < L; ++i) {
      X = xlist[i - 1];
      if (kind == Kind::ex1_kernel1) {
        // This kind walks the record for each proposal, while the others read the scale from the
        // table.
        const double s = sigma(nn, X);
        Y = normal() * s + X;
        U = drand48();
        if (logaccprob(nn, X, Y) > std::log(U)) {
          X = Y;
          numacc += 1;
        }
      } else {
        Y = normal() * appsigma(X) + X;
        U = drand48();
        if (applogaccprob(X, Y) > std::log(U)) {
          X = Y;
          numacc += 1;
        }
      }
      // A rejected proposal repeats the previous value, so each iteration adds one entry.
      xlist[i] = X;
    }
    std::printf("run the M-H algorithm for %d times, and acceptance rate is (%.3f%%).\n", L, numacc * 100.0 / L);
    std::printf("Writing xlist vals ...\n");
    const std::string name = "xlist" + std::to_string(k);
    FILE* fpxlist = open_or_exit(name.c_str());
    write_values(fpxlist, "xlist=c(", xlist, ")\n\n");
    std::fclose(fpxlist);
    // Includes writing the chain's file. The restart below also begins the timing of the
    // acceptance estimates after the fifth chain.
    end = std::clock();
    chain_times[k - 1] = seconds(start, end);
    start = std::clock();
  }

  // The run report.
  std::printf("Writing final vals ...\n");
  FILE* fpout = open_or_exit("out");
  // numacc still holds the fifth chain's count, since it is reset at the start of each chain and
  // the estimates keep their own tally.
  std::fprintf(fpout, "Accepted %d out of %d (%.3f%%).\n", numacc, L, numacc * 100.0 / L);
  std::fprintf(fpout, "final beta = %f\n", beta);
  // The estimates go on drawing from the stream where the last chain stopped, so adding or
  // reordering points changes the ones that follow.
  for (const double point : sizes.points) {
    const double estimate = a(point);
    std::fprintf(fpout, "alpha(%f) is %f\n", point, estimate);
  }
  end = std::clock();
  time8 = seconds(start, end);
  std::fprintf(fpout, "it takes %f seconds to run the adaptation algorithm\n", time1);
  if (kind == Kind::ex2_change3)
    std::fprintf(fpout, "it takes %f seconds to plot g and sigma\n", time2);
  else
    std::fprintf(fpout, "it takes %f seconds to compute g and sigma\n", time2);
  std::fprintf(fpout, "it takes %f seconds to generate the first Markov Chain\n", chain_times[0]);
  std::fprintf(fpout, "it takes %f seconds to generate the second Markov Chain\n", chain_times[1]);
  std::fprintf(fpout, "it takes %f seconds to generate the third Markov Chain\n", chain_times[2]);
  std::fprintf(fpout, "it takes %f seconds to generate the fourth Markov Chain\n", chain_times[3]);
  std::fprintf(fpout, "it takes %f seconds to generate the fifth Markov Chain\n", chain_times[4]);
  std::fprintf(fpout, "it takes %f seconds to test the local acceptance\n", time8);
  std::fclose(fpout);
  std::printf("Done.\n");
}

}  // namespace reference
