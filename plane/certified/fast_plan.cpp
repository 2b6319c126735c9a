/*
 * Checks that a model and a record meet the premises of the error bound, and forms the constants
 * that the fast lanes read. variant_of picks the kernel form, make_plan derives from it the
 * relative kernel error rho, then the per-entry coefficients beta and the absolute part, and
 * bounded later applies these to a lane's sums. Scaled plans carry a factor 2^scale through the
 * sums and the absolute part until bounded removes it. fast_path_available looks at the model
 * alone, so make_plan may still return nothing for a particular record.
 */
#include "plane/certified/fast_plan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "certified/floating_point.hpp"
#include "core/kernels.hpp"

namespace plane {

namespace fast {

std::optional<Variant> variant_of(const GridModel& model) {
  const core::Settings& s = model.settings;
  // Written as a negation so that a NaN is refused too, as in the similar tests below.
  if (!(s.bn > 0.0) || !std::isfinite(s.bn)) return std::nullopt;
  const std::optional<core::KernelShape> shape = core::shape_of_function(model.kernel);
  if (!shape) return std::nullopt;
  const core::KernelDescription& kernel = core::describe(*shape);
  if (kernel.support(s).bounded) {
    if (!std::isfinite(s.width) || !std::isfinite(s.height)) return std::nullopt;
    return *shape == core::KernelShape::kernel3 ? Variant::step3 : Variant::step4;
  }
  const core::LibraryCalls calls = kernel.calls(s);
  if (*shape == core::KernelShape::kernel1) {
    if (!(s.alpha2 > 0.0) || !std::isfinite(s.alpha2)) return std::nullopt;
    if (!calls.pow) return Variant::root_one;
    if (calls.exponent == 0.5) return Variant::root_half;
    if (calls.exponent == 2.0) return Variant::square;
    return std::nullopt;
  }
  // With alpha1 >= 0 the denominator 1 + P is at least 1, so the quotient cannot divide by zero.
  if (*shape == core::KernelShape::kernel2 && !calls.any()) {
    if (!(s.alpha1 >= 0.0) || !std::isfinite(s.alpha1)) return std::nullopt;
    return Variant::rational;
  }
  return std::nullopt;
}

std::optional<Plan> make_plan(const GridModel& model, const RecordView& record, int nn,
                              const Box* box) {
  const std::optional<Variant> variant = variant_of(model);
  // The error constants assume nn <= 10^5, and the size tests keep the copies and table reads
  // below within the record.
  if (!variant || !certified::fast_path_mode() || nn < 0 || nn > 100000 || nn > record.tables->size() ||
      nn > static_cast<int>(record.first.size()) || nn > static_cast<int>(record.second.size()))
    return std::nullopt;
  const core::Settings& s = model.settings;
  const core::StepTables& tables = *record.tables;

  Plan plan;
  plan.variant = *variant;
  plan.nn = nn;
  plan.bn = s.bn;
  plan.alpha1 = s.alpha1;
  plan.alpha2 = s.alpha2;
  // The shape can be dereferenced unchecked, since variant_of returns a variant only after finding
  // one.
  const core::Support support = core::describe(*core::shape_of_function(model.kernel)).support(s);
  plan.width = support.inner;
  plan.double_width = support.outer;
  plan.height = s.height;
  plan.x0.assign(record.first.begin(), record.first.begin() + nn);
  plan.x1.assign(record.second.begin(), record.second.begin() + nn);
  plan.w.resize(nn);
  plan.o.resize(nn);
  double wmax = 0.0;
  for (int ii = 0; ii < nn; ++ii) {
    plan.w[ii] = tables.weight(ii);
    plan.o[ii] = tables.one_minus_eta(ii);
    // Errors carried from step to step do not grow through o only while it lies in [0, 1].
    if (!(plan.o[ii] >= 0.0 && plan.o[ii] <= 1.0) || !std::isfinite(plan.w[ii])) return std::nullopt;
    wmax = std::max(wmax, std::fabs(plan.w[ii]));
  }
  double rho = 0.0;  // step kernels: the terms of a covered point are the plain ones
  if (step_variant(plan.variant)) {
    plan.edge_margin = 2.0 * 1.01 * (pow_error + 3.0 * unit);
  } else if (plan.variant == Variant::rational) {
    plan.q_factor = s.alpha1 / s.bn;
    const double phi_exact = 1.01 * (pow_error + 2.0 * unit);
    const double phi_fast = 1.01 * 3.0 * unit;
    rho = 1.02 * (phi_exact + phi_fast + 4.0 * unit);
  } else {
    double phi_fast = 1.01 * 4.0 * unit;
    if (plan.variant == Variant::root_half) {
      plan.inverse_bn = 1.0 / s.bn;
      plan.inverse_alpha2 = -1.0 / s.alpha2;
      phi_fast = 1.01 * 4.5 * unit;
    } else if (plan.variant == Variant::root_one) {
      plan.q_factor = -1.0 / (s.bn * s.alpha2);
    } else {
      plan.q_factor = -1.0 / (s.bn * s.bn * s.alpha2);
    }
    const double phi_exact = 1.01 * (s.alpha1 + 1.0) * (pow_error + unit);
    // Without a box this stays infinite, which forces the masked and scaled form below.
    double pmax = std::numeric_limits<double>::infinity();
    if (box != nullptr) {
      double dmax = 0.0;
      for (int ii = 0; ii < nn; ++ii) {
        // The farthest point of a box from a state is a corner, so the larger offset on each axis
        // is enough.
        const double da =
            std::max(std::fabs(box->a_low - plan.x0[ii]), std::fabs(box->a_high - plan.x0[ii]));
        const double db =
            std::max(std::fabs(box->b_low - plan.x1[ii]), std::fabs(box->b_high - plan.x1[ii]));
        dmax = std::max(dmax, std::sqrt(da * da + db * db));
      }
      dmax *= 1.001;
      if (!std::isfinite(dmax)) return std::nullopt;
      pmax = 1.001 * std::pow(dmax / s.bn, s.alpha1) / s.alpha2;
      if (!std::isfinite(pmax)) return std::nullopt;
    }
    // A largest exponent of 650 runs unmasked with scale 0; 720 runs masked, and pmax becomes
    // 747.75 because terms beyond the mask are set to zero. This must come before rho, which grows
    // with pmax.
    if (!(pmax < 700.0)) {
      plan.masked = true;
      plan.scale = scaled_exponent;
      pmax = 747.75;
    }
    const double x = pmax * (phi_exact + phi_fast);
    // expm1 keeps the digits of a tiny x that exp(x) - 1 would cancel.
    rho = 1.01 * (std::expm1(x) * (1.0 + exp_error) + exp_error + fast_exp_error) /
          (1.0 - fast_exp_error);
  }

  std::optional<certified::UnrolledSum> unrolled = certified::unrolled_sum(tables, nn, gamma);
  if (!unrolled) return std::nullopt;
  plan.beta.resize(nn);
  // An earlier entry passes through more rounded steps: with nn = 3 the factor nn - l is 3 for
  // entry 0 and 1 for entry 2. This reads unrolled, so it has to run before the move below.
  for (int l = nn - 1; l >= 0; --l)
    plan.beta[l] = std::fabs(plan.w[l]) * unrolled->inflated[l] * ((1.0 + gamma) * rho + 2.0 * gamma * (nn - l));
  plan.unrolled = std::move(*unrolled);
  const double absolute_units = 1.01 * 1.01 * nn * ((1.0 + gamma) * 1.01 * wmax + 2.0002);
  // Rounding up to whole units of 2^-1074 makes the ldexp exact even in the subnormal range. For
  // nn = 1 and wmax = 0, 8 times 2.0404 is 16.3, giving 17 + 1 = 18 units.
  const double units = std::ceil(8.0 * absolute_units) + 1.0;
  plan.absolute = std::ldexp(units, -1074 + plan.scale);
  return plan;
}

FastValue bounded(const Plan& plan, const Raw& raw, double bound_factor) {
  FastValue v;
  // raw.extra stays outside the 2^-30 allowance, which covers the rounding of the accumulated sum.
  // bound_factor does not touch the plan's absolute part.
  const double scaled_bound = (raw.sum * (1.0 + 0x1p-30) + raw.extra) * bound_factor + plan.absolute;
  // A result that is not finite returns v as constructed, without the bounded status.
  if (!std::isfinite(raw.g) || !std::isfinite(scaled_bound)) return v;
  // The sign is settled before unscaling, which could underflow. With a bound of 2, g = 3 gives 1,
  // while g = 1 or g = 2 gives 0, meaning undecided.
  v.sign = raw.g > scaled_bound ? 1 : (raw.g < -scaled_bound ? -1 : 0);
  v.g = std::ldexp(raw.g, -plan.scale);
  v.bound = std::ldexp(scaled_bound, -plan.scale);
  v.status = FastStatus::bounded;
  return v;
}

}  // namespace fast

bool fast_path_available(const GridModel& model) {
  return certified::cpu_has_avx2() && certified::fast_path_mode() && fast::variant_of(model).has_value();
}

}  // namespace plane
