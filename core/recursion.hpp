#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace core {

// The step size of record index nn: 1 / pow(nn + 5, exponent), the sum formed as an int.
inline double power_step(int nn, double exponent) { return 1 / std::pow(static_cast<double>(nn + 5), exponent); }

// The step sizes of the learned log-scale, one entry per record index, formed once
// with the same expressions the recursion would evaluate at every term:
//   one_minus_eta[ii] = 1 - eta(ii),
//   weight[ii]        = eta(ii) * addsign[ii] / bn   (set when addsign[ii] is known).
class StepTables {
 public:
  template <class Eta>
  StepTables(int size, Eta step_size, double bn)
      : bn_(bn), eta_(size), one_minus_eta_(size), weight_(size, 0.0) {
    for (int ii = 0; ii < size; ++ii) {
      eta_[ii] = step_size(ii);
      one_minus_eta_[ii] = 1 - eta_[ii];
    }
  }

  // The step sizes power_step(ii, exponent).
  static StepTables power(int size, double exponent, double bn);

  int size() const { return static_cast<int>(eta_.size()); }
  double eta(int ii) const { return eta_[ii]; }
  double one_minus_eta(int ii) const { return one_minus_eta_[ii]; }
  double weight(int ii) const { return weight_[ii]; }

  void set_sign(int ii, int addsign) { weight_[ii] = eta_[ii] * addsign / bn_; }

  // One term of the recursion: val' = K * eta(ii) * addsign[ii] / bn + (1 - eta(ii)) * val.
  double step(double val, int ii, double kernel_value) const {
    return kernel_value * weight_[ii] + one_minus_eta_[ii] * val;
  }

 private:
  double bn_;
  std::vector<double> eta_;
  std::vector<double> one_minus_eta_;
  std::vector<double> weight_;
};

inline StepTables StepTables::power(int size, double exponent, double bn) {
  return StepTables(size, [exponent](int ii) { return power_step(ii, exponent); }, bn);
}

// g over record indices 0 to nn - 1, oldest first. kernel_at(ii) is K of the distance
// from the evaluation point to record state ii, divided by bn.
template <class KernelAt>
double recursion(const StepTables& tables, int nn, KernelAt kernel_at) {
  double val = 0.0;
  for (int ii = 0; ii < nn; ++ii) val = tables.step(val, ii, kernel_at(ii));
  return val;
}

// A g over nn terms spread over a team of threads: the products K * weight are formed by
// the team, then summed in index order on one thread. The team has at most one thread
// per terms_per_thread terms, and at most all threads: each join makes the team wait for
// its slowest member, which on a machine whose cores are busy with other work can be a
// whole time slice, so a team only pays where every member has thousands of terms to
// form.
inline constexpr int terms_per_thread = 2000;

}  // namespace core
