/*
 * Carries out a whole planar run by direct evaluation, as a reference for the programs. The
 * adaptation loop fills a record of states and signs and tunes beta; the scale function sigma is
 * computed from both. After the loop they stay fixed, and the table, the grid files, the five
 * chains and the acceptance estimates are derived from them in turn. Every random number comes
 * from one generator, so adding, dropping or reordering a draw changes all results after it.
 * Arithmetic is kept in a set order for the same reason: a regrouped sum can round differently.
 */
#include "tests/plane/literal.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/rand48.hpp"

namespace literal {

namespace {

double sq(double xx) { return xx * xx; }

void open_failure(const std::string& name) {
  // Puts the buffered console lines out before the error message appears.
  std::fflush(stdout);
  std::fprintf(stderr, "Unable to open output file '%s'.\n", name.c_str());
  std::exit(1);
}

// Never returns null, since a failed open ends the process; callers use the handle unchecked.
std::FILE* open_file(const std::string& name) {
  std::FILE* fp = std::fopen(name.c_str(), "w");
  if (fp == nullptr) open_failure(name);
  return fp;
}

// Elements 0 to count - 2 with "%f,\n", the last with "%f" and the closing.
void write_vector(std::FILE* fp, const char* header, const double* values, int count,
                  const char* closing) {
  std::fputs(header, fp);
  for (int i = 0; i < count - 1; ++i) std::fprintf(fp, "%f,\n", values[i]);
  // The last element is written unconditionally, so count must be at least 1.
  std::fprintf(fp, "%f", values[count - 1]);
  std::fputs(closing, fp);
}

// Generator supplies drand48() and is seeded through core::seedrand; the arithmetic is the same
// for either generator.
template <class Generator>
class Program {
 public:
  explicit Program(const Experiment& e)
      : e_(e),
        N(e.sizes.record_length),
        x0(N),
        x1(N),
        addsign(N),
        accept(N),
        cells(e.sizes.table.cells),
        appg(static_cast<std::size_t>(cells) * cells),
        appsig(static_cast<std::size_t>(cells) * cells),
        L(e.sizes.chain_length),
        xlist0(L),
        xlist1(L) {}

  void main(std::uint32_t seed) {
    const core::ProcessorClock& clock = e_.workstation_clock ? core::workstation_clock : core::desktop_clock;
    const bool tabulated = e_.tabulated;
    core::seedrand(gen, seed);
    std::int64_t start = clock.clock();
    std::int64_t end = 0;
    alpha1 = e_.settings.alpha1;
    alpha2 = e_.settings.alpha2;
    bn = e_.settings.bn;
    beta = e_.settings.beta;
    C = e_.settings.C;
    ggamma = e_.settings.ggamma;
    height = e_.settings.height;
    width = e_.settings.width;
    double X[2] = {0, 0};
    double Y[2];
    double U;
    int numacc = 0;
    const int graphsp = e_.sizes.grid.graphsp;
    const int graphbottom = e_.sizes.grid.graphbottom;
    const int graphleft = e_.sizes.grid.graphleft;
    const int graphtop = e_.sizes.grid.graphtop;
    const int graphright = e_.sizes.grid.graphright;
    double time0 = 0, time1 = 0, time2 = 0, time3 = 0, time4 = 0, time5 = 0, time6 = 0, time7 = 0,
           time8 = 0;
    std::printf("\nHere we go!\n\n");

    // Declared outside the loop because the grid and xvals sections use it afterwards, when it
    // equals N.
    int n;
    for (n = 0; n < N; n++) {
      // Each iteration takes five uniforms: two for each normal and one for the accept test. sigma
      // draws nothing and sees only entries 0 to n - 1, as entry n is not yet written.
      Y[0] = normal() * sigma(n, X[0], X[1]) + X[0];
      Y[1] = normal() * sigma(n, X[0], X[1]) + X[1];
      U = gen.drand48();
      if (logaccprob(n, X[0], X[1], Y[0], Y[1]) > std::log(U)) {
        X[0] = Y[0];
        X[1] = Y[1];
        accept[n] = 1;
        numacc++;
        // A rise of 0.766 steps on acceptance and a fall of 0.234 steps on rejection balance when
        // 23.4% of proposals are accepted: 0.234 * 0.766 = 0.766 * 0.234. At n = 0 the step is 1 /
        // sqrt(5), so beta moves by about +0.343 or -0.105.
        beta = 0.766 * (1 / std::pow(n + 5, 0.5)) + beta;
      } else {
        accept[n] = 0;
        beta = beta - 0.234 * (1 / std::pow(n + 5, 0.5));
      }
      // Must follow the updates of X and beta. After an acceptance X equals Y, the log ratio is 0
      // and the sign is +1; after a rejection the ratio is taken again with the lowered beta.
      if (logaccprob(n, X[0], X[1], Y[0], Y[1]) > std::log(0.234))
        addsign[n] = 1;
      else
        addsign[n] = -1;
      x0[n] = X[0];
      x1[n] = X[1];
      if ((n / 100) * 100 == n)
        std::printf("n=%d,  X=(%f,%f),  Y=(%f,%f),  beta=%f,  accept=%d\n", n, X[0], X[1], Y[0],
                    Y[1], beta, accept[n]);
    }
    std::printf("Accepted %d out of %d (%.3f%%).\n", numacc, N, numacc * 100.0 / N);
    std::printf("final beta = %f\n\n", beta);
    end = clock.clock();
    time0 = clock.seconds(start, end);
    start = clock.clock();

    if (tabulated) {
      std::printf("computing g and sigma values.... ");
      for (int i = 0; i < cells; i++)
        for (int j = 0; j < cells; j++) {
          // Lower corner of the cell, whose values then stand for the whole cell. The expression
          // matches the bounds in appsigma.
          const double p0 = i * e_.sizes.table.spacing + e_.sizes.table.origin;
          const double p1 = j * e_.sizes.table.spacing + e_.sizes.table.origin;
          appg[i * cells + j] = g(N - 1, p0, p1);
          // N - 1 leaves out the last record entry, as the chains' live sigma does, whereas the
          // grid files below use all N entries.
          appsig[i * cells + j] = sigma(N - 1, p0, p1);
        }
      end = clock.clock();
      time1 = clock.seconds(start, end);
    }

    if (e_.grid_files) {
      std::vector<double> first, second;
      // Counting in whole numerators avoids the drift of adding 1 / graphsp repeatedly.
      for (int k = graphleft * graphsp; k < graphright * graphsp - 1; k++)
        first.push_back(static_cast<double>(k) / graphsp);
      first.push_back(graphright);
      for (int k = graphbottom * graphsp; k < graphtop * graphsp - 1; k++)
        second.push_back(static_cast<double>(k) / graphsp);
      second.push_back(graphtop);
      for (int file = 0; file < 2; file++) {
        std::printf(file == 0 ? "Writing gvals ...\n" : "Writing sigvals ...\n");
        std::FILE* fp = open_file(file == 0 ? "gvals" : "sigvals");
        std::fputs(file == 0 ? "gvals = c(" : "sigvals = c(", fp);
        for (std::size_t a = 0; a < first.size(); a++)
          for (std::size_t b = 0; b < second.size(); b++) {
            const double value =
                file == 0 ? g(n, first[a], second[b]) : sigma(n, first[a], second[b]);
            const bool last = a + 1 == first.size() && b + 1 == second.size();
            std::fprintf(fp, last ? "%f)\n" : "%f,\n", value);
          }
        std::fclose(fp);
      }
      end = clock.clock();
      time2 = clock.seconds(start, end);
    }
    // The adaptation time of the live-scale report is time0's interval, its grid time time2's.

    std::printf("Writing xvals ...\n");
    std::FILE* fpx = open_file("xvals");
    write_vector(fpx, "xvals1 = c(", x0.data(), n, ")\n\n");
    write_vector(fpx, "xvals2 = c(", x1.data(), n, ")\n\n");
    std::fputs("plot(xvals1,xvals2)", fpx);
    std::fclose(fpx);

    // Restarted here so that writing xvals is not charged to the first chain.
    start = clock.clock();
    double* chain_times[5] = {&time3, &time4, &time5, &time6, &time7};
    for (int k = 0; k < 5; k++) {
      std::printf("generating Markov Chain ...\n");
      // The start is uniform from 0 up to 20 on both axes, so it often lies beyond the table,
      // where appsigma computes sigma directly.
      xlist0[0] = gen.drand48() * 20;
      xlist1[0] = gen.drand48() * 20;
      numacc = 0;
      for (int i = 1; i < L; i++) {
        const double p0 = xlist0[i - 1];
        const double p1 = xlist1[i - 1];
        Y[0] = normal() * chain_sigma(p0, p1) + p0;
        Y[1] = normal() * chain_sigma(p0, p1) + p1;
        U = gen.drand48();
        if (chain_logaccprob(p0, p1, Y[0], Y[1]) > std::log(U)) {
          xlist0[i] = Y[0];
          xlist1[i] = Y[1];
          numacc++;
        } else {
          // A rejected proposal repeats the old state, so the list always has L entries.
          xlist0[i] = p0;
          xlist1[i] = p1;
        }
      }
      std::printf("run the M-H algorithm for %d times, and acceptance rate is (%.3f%%).\n", L,
                  numacc * 100.0 / L);
      std::printf("Writing xlist vals ...\n");
      std::FILE* fp = open_file("xlist" + std::to_string(k + 1));
      write_vector(fp, "xlist1=c(", xlist0.data(), L, ")\n\n");
      write_vector(fp, "xlist2=c(", xlist1.data(), L, ")\n\n");
      std::fputs("\n\n", fp);
      std::fclose(fp);
      end = clock.clock();
      *chain_times[k] = clock.seconds(start, end);
      start = clock.clock();
    }

    std::printf("testing alpha ...\n");
    std::FILE* fpout = open_file("out");
    const double points[7][2] = {{0, 0}, {0, 2}, {5, 5}, {2, 10}, {10, 10}, {20, 50}, {50, 50}};
    // Each estimate continues the stream where the previous one stopped.
    for (int k = 0; k < 7; k++) {
      X[0] = points[k][0];
      X[1] = points[k][1];
      std::fprintf(fpout, "alpha(%f,%f) is about %f\n", X[0], X[1], a(X));
    }
    end = clock.clock();
    time8 = clock.seconds(start, end);
    std::fprintf(fpout, "it takes %f seconds to run the adaptation algorithm\n", time0);
    if (tabulated) {
      std::fprintf(fpout, "it takes %f seconds to compute g and sigma\n", time1);
      std::fprintf(fpout, "it takes %f seconds to plot g and sigma\n", time2);
    } else {
      std::fprintf(fpout, "it takes %f seconds to compute g and sigma\n", time2);
    }
    std::fprintf(fpout, "it takes %f seconds to generate the first Markov Chain\n", time3);
    std::fprintf(fpout, "it takes %f seconds to generate the second Markov Chain\n", time4);
    std::fprintf(fpout, "it takes %f seconds to generate the third Markov Chain\n", time5);
    std::fprintf(fpout, "it takes %f seconds to generate the fourth Markov Chain\n", time6);
    std::fprintf(fpout, "it takes %f seconds to generate the fifth Markov Chain\n", time7);
    std::fprintf(fpout, "it takes %f seconds to test the local acceptance\n", time8);
    std::fclose(fpout);
    std::printf("Done.\n");
    std::fflush(stdout);
  }

 private:
  // Box-Muller with the sine half discarded: the first uniform sets the radius, the second the
  // angle. The shortened constant for two pi is part of the result; more digits would change the
  // low bits.
  double normal() {
    const double R = -std::log(gen.drand48());
    const double theta = gen.drand48() * 6.2831853072;
    return std::sqrt(R + R) * std::cos(theta);
  }

  // Log density of the standard normal pair without its constant, which cancels in the differences
  // taken by callers; (1, 1) gives -1.
  double logpi(double xx, double yy) {
    double val = sq(xx) / -2.0;
    val = val - sq(yy) / 2.0;
    return val;
  }

  double K(double xx) {
    const double abdif = std::fabs(xx);
    switch (e_.kernel) {
      case Experiment::Kernel::kernel1:
        return std::exp(-std::pow(abdif, alpha1) / alpha2);
      case Experiment::Kernel::kernel2:
        return 1 / (std::pow(abdif, alpha2) * alpha1 + 1);
      case Experiment::Kernel::kernel3: {
        // Yields +height below width, -height from width up to twice width, and 0 beyond. With
        // both at 0.5, an argument of 0.3 gives 0.5, 0.7 gives -0.5 and 1 gives 0.
        int c = 0;
        if (width > abdif) c = 1;
        int d = 0;
        if (width + width > abdif) d = 1;
        return static_cast<double>(2 * c - d) * height;
      }
      case Experiment::Kernel::kernel4: {
        // Indicator of the ring from width up to, but excluding, twice width: for width 5, 5 gives
        // 1 and 10 gives 0.
        int c = 0;
        if (abdif >= width)
          if (width + width > abdif) c = 1;
        return static_cast<double>(c != 0 ? 1 : 0);
      }
    }
    std::abort();
  }

  // Adding 5 keeps the weight below 1 from the first entry on: with exponent 0.5, eta(0) is about
  // 0.447.
  double eta(int nn) { return 1 / std::pow(nn + 5, e_.eta_exponent); }

  // Each entry shrinks the sum so far by 1 - eta and adds its own signed kernel term, so entries
  // must be taken in record order. nn = 0 gives 0. One +1 entry at distance 5 with kernel2, unit
  // alphas and bn 1 gives 0.447 / 6, about 0.075.
  double g(int nn, double xx1, double xx2) {
    double val = 0.0;
    for (int ii = 0; ii < nn; ii++) {
      const double abdif = std::pow(sq(xx2 - x1[ii]) + sq(xx1 - x0[ii]), 0.5);
      const double t1 = (1 - eta(ii)) * val;
      const double t2 = eta(ii) * addsign[ii] / bn;
      val = K(abdif / bn) * t2 + t1;
    }
    return val;
  }

  // Reads the member beta as it stands, so during adaptation the same arguments can give another
  // value after an update.
  double sigma(int nn, double xx1, double xx2) {
    double p = std::exp(beta);
    const double r = std::pow(sq(xx1) + sq(xx2), 0.5);
    p = std::pow(r * C + 1, ggamma) * p;
    return std::exp(g(nn, xx1, xx2)) * p;
  }

  // Log of the Metropolis-Hastings ratio. The proposal's spread depends on the point it leaves, so
  // the forward and backward densities do not cancel. With sigma 1 at x, 2 at y and squared
  // distance 4, they contribute -2 * log(2) + (0.5 - 0.125) * 4, about 0.114. The result is not
  // capped at 0.
  double logaccprob(int nn, double xx1, double xx2, double yy1, double yy2) {
    double d = logpi(yy1, yy2) - logpi(xx1, xx2);
    d = d + 2 * std::log(sigma(nn, xx1, xx2));
    d = d - 2 * std::log(sigma(nn, yy1, yy2));
    const double s = sq(xx1 - yy1) + sq(xx2 - yy2);
    const double u = 0.5 / sq(sigma(nn, xx1, xx2));
    const double w = 0.5 / sq(sigma(nn, yy1, yy2));
    return (u - w) * s + d;
  }

  // Cells include their lower edge and exclude the upper, which is the next cell's lower edge.
  // With spacing 0.1 and origin -5, 0.23 falls in cell 52, which starts at 0.2. Points in no cell
  // get the directly computed sigma.
  double appsigma(double xx1, double xx2) {
    const double spacing = e_.sizes.table.spacing;
    const double origin = e_.sizes.table.origin;
    for (int ii = 0; ii < cells; ii++)
      for (int jj = 0; jj < cells; jj++)
        if (ii * spacing + origin <= xx1 && xx1 < (ii + 1) * spacing + origin &&
            jj * spacing + origin <= xx2 && xx2 < (jj + 1) * spacing + origin)
          return appsig[ii * cells + jj];
    return sigma(N - 1, xx1, xx2);
  }

  // Same ratio as logaccprob; when both points share a cell their sigmas are equal and only the
  // target's difference is left.
  double applogaccprob(double xx1, double xx2, double yy1, double yy2) {
    double d = logpi(yy1, yy2) - logpi(xx1, xx2);
    d = d + 2 * std::log(appsigma(xx1, xx2));
    d = d - 2 * std::log(appsigma(yy1, yy2));
    const double s = sq(xx1 - yy1) + sq(xx2 - yy2);
    const double u = 0.5 / sq(appsigma(xx1, xx2));
    const double w = 0.5 / sq(appsigma(yy1, yy2));
    return (u - w) * s + d;
  }

  // The chains' and estimates' scale and ratio: tabulated, or the live ones of ex4-base.
  double chain_sigma(double xx1, double xx2) {
    return e_.tabulated ? appsigma(xx1, xx2) : sigma(N - 1, xx1, xx2);
  }
  double chain_logaccprob(double xx1, double xx2, double yy1, double yy2) {
    return e_.tabulated ? applogaccprob(xx1, xx2, yy1, yy2)
                                                : logaccprob(N - 1, xx1, xx2, yy1, yy2);
  }

  // Share of accepted proposals from X, which itself never moves: each trial is an independent
  // first step using five uniforms.
  double a(const double* X) {
    double Y[2];
    double tmpval = 0.0;
    for (int ii = 0; ii < e_.sizes.trials; ii++) {
      Y[0] = normal() * chain_sigma(X[0], X[1]) + X[0];
      Y[1] = normal() * chain_sigma(X[0], X[1]) + X[1];
      const double U = gen.drand48();
      if (chain_logaccprob(X[0], X[1], Y[0], Y[1]) > std::log(U)) tmpval += 1.0;
    }
    return tmpval / e_.sizes.trials;
  }

  const Experiment e_;
  Generator gen{};
  // Copied from the settings when main starts; only beta changes after that.
  double alpha1 = 0, alpha2 = 0, bn = 0, beta = 0, C = 0, ggamma = 0, height = 0, width = 0;
  // Members are initialised in declaration order, so N, cells and L must each stay ahead of the
  // vectors they size.
  const int N;
  std::vector<double> x0, x1;
  std::vector<int> addsign, accept;
  const int cells;
  std::vector<double> appg, appsig;
  const int L;
  // Reused by all five chains, so each must be written to its file before the next begins.
  std::vector<double> xlist0, xlist1;
};

}  // namespace

// The library generator draws from drand48's process-wide state, so no other code may call drand48
// during such a run.
void run(const Experiment& experiment, std::uint32_t seed) {
  if (!experiment.library_uniforms)
    Program<core::Rand48>(experiment).main(seed);
  else
    Program<core::LibraryRand48>(experiment).main(seed);
}

}  // namespace literal
