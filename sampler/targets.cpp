/*
 * Turns a request, a target's name with its parameters as text, into a ready distribution, and
 * works out the probability that distribution puts on a box. choose matches the name against the
 * alternatives of Target<D>, and with_parameters then parses, checks and builds the one found;
 * each failure comes back as message text in the variant, not as an exception. The mass methods
 * use closed normal forms where they can and integrate numerically over at most one coordinate.
 * describe and mass visit the finished target and treat Defined apart.
 */
#include "sampler/targets.hpp"

#include <utility>

#include "core/cli.hpp"
#include "core/decimal.hpp"

namespace targets {

namespace {

constexpr double pi = 3.14159265358979323846;

// The normal density of N(mean, sd^2) at x.
double normal_density(double x, double mean, double sd) {
  return std::exp(core::sq((x - mean) / sd) / -2.0) / (sd * std::sqrt(2 * pi));
}

// The names of the targets of one dimension, as a message lists them: "a, b or c".
template <int D>
std::string names() {
  std::vector<std::string_view> all;
  // The sequence is one shorter than the variant and I + 1 shifts it, so alternative 0 is left
  // out: with three alternatives, I = 0, 1 visits 1 and 2. The lookups below count the same way
  // and must stay in step.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (all.push_back(std::variant_alternative_t<I + 1, Target<D>>::name), ...);
  }(std::make_index_sequence<std::variant_size_v<Target<D>> - 1>());
  std::string text;
  // k == 0 is tested first because a lone name is also the last one, and would otherwise begin
  // with " or ".
  for (std::size_t k = 0; k < all.size(); ++k)
    text += (k == 0 ? "" : k + 1 == all.size() ? " or " : ", ") + std::string(all[k]);
  return text;
}

template <int D>
bool has_target(std::string_view name) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return ((std::variant_alternative_t<I + 1, Target<D>>::name == name) || ...);
  }(std::make_index_sequence<std::variant_size_v<Target<D>> - 1>());
}

// Why a target with parameters in their ranges samples nothing a run can use, or an
// empty string: a mean or sd that exists but overflows a double (the record would call
// it infinite or undefined, and the usual fixed scale would be infinite), or a log
// density that is NaN at the origin, where the adaptation run starts (a parameter whose
// square underflows to 0), so that every move from there is rejected.
template <class T>
std::string meaningless(const T& target) {
  const auto coordinates = target.coordinates();
  for (std::size_t c = 0; c < coordinates.size(); ++c) {
    const std::string which = coordinates.size() == 1 ? "" : " of coordinate " + std::to_string(c + 1);
    if (coordinates[c].mean && !std::isfinite(*coordinates[c].mean))
      return "has a mean" + which + " that overflows a double: expected parameters whose moments are finite";
    if (coordinates[c].sd && !std::isfinite(*coordinates[c].sd))
      return "has an sd" + which + " that overflows a double: expected parameters whose moments are finite";
  }
  std::array<double, T::dimension> origin{};
  // Only NaN is refused here; a log density of minus infinity at the origin passes.
  if (std::isnan(target.logpi(origin)))
    return "has a log density that is NaN at the origin, where the adaptation run starts: expected parameters "
           "whose density is defined there";
  return "";
}

// The target T with the request's parameters, or the reason they are not T's.
template <class T>
std::variant<T, std::string> with_parameters(const Request& request) {
  std::array<double, T::parameters.size()> values;
  // Parameters the request leaves out keep these fallbacks; a key met twice would keep its later
  // value.
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = T::parameters[k].fallback;
  for (const auto& [key, text] : request.parameters) {
    std::size_t k = 0;
    while (k < values.size() && T::parameters[k].name != key) ++k;
    if (k == values.size()) {
      std::string expected;
      for (std::size_t j = 0; j < values.size(); ++j)
        expected += (j == 0 ? "" : j + 1 == values.size() ? " or " : ", ") + std::string(T::parameters[j].name);
      return "target '" + request.name + "' has no parameter '" + key + "': expected " + expected;
    }
    const std::optional<double> value = core::parse_real(text);
    // The empty result of a failed parse is tested first, since admits needs a value to read.
    if (!value || !T::parameters[k].admits(*value))
      return "invalid value '" + text + "' for parameter '" + key + "' of target '" + request.name +
             "': expected " + T::parameters[k].range();
    values[k] = *value;
  }
  // The moments can depend on several parameters together, so this check waits until all are set.
  // Its message lists every value, fallbacks included.
  const T target = T::with(values);
  if (const std::string cause = meaningless(target); !cause.empty()) {
    std::string named;
    for (std::size_t k = 0; k < values.size(); ++k)
      named += (k == 0 ? "" : ", ") + std::string(T::parameters[k].name) + " = " + core::shortest(values[k]);
    return "target '" + request.name + "' with " + named + " " + cause;
  }
  return target;
}

}  // namespace

// Words the interval for error messages. An infinite highest means no upper bound, and a finite
// one is always worded as excluded: 0 excluded with highest 1 gives "a number greater than 0 and
// less than 1".
std::string Parameter::range() const {
  const std::string low = core::shortest(lowest);
  if (std::isinf(highest)) return lowest_included ? "a number from " + low + " up" : "a number greater than " + low;
  return (lowest_included ? "a number from " + low : "a number greater than " + low) + " and less than " +
         core::shortest(highest);
}

double normal_mass(double lowest, double highest, double mean, double sd) {
  // Written as a negation so that a NaN bound gives 0, as an empty or reversed interval does.
  if (!(lowest < highest)) return 0.0;
  const double scale = sd * std::sqrt(2.0);
  // Half of erfc(z / sqrt(2)) is the normal's upper tail beyond z, so this is the tail above
  // lowest less the tail above highest. One sd either side of the mean gives 0.5 * (1.6827 -
  // 0.3173) = 0.6827, and infinite bounds give 0.5 * (2 - 0) = 1.
  return 0.5 * (std::erfc((lowest - mean) / scale) - std::erfc((highest - mean) / scale));
}

double StudentT::mass(const Box<1>& box) const {
  // The log of the t density's normalising constant, which logpi must leave out for the integral
  // to be a probability. At df = 1 it is -log(pi). Logs are needed because the gamma function
  // itself overflows a double above about 171.
  const double log_constant = std::lgamma((df + 1) / 2) - std::lgamma(df / 2) - 0.5 * std::log(df * pi);
  return integral([&](double x) { return std::exp(log_constant + logpi({x})); }, box.lowest[0], box.highest[0]);
}

double ScaleMixture::mass(const Box<1>& box) const {
  const double lo = box.lowest[0], hi = box.highest[0];
  return weight * normal_mass(lo, hi, 0, wide) + (1 - weight) * normal_mass(lo, hi, 0, 1);
}

double TwoModes::mass(const Box<1>& box) const {
  const double lo = box.lowest[0], hi = box.highest[0];
  return (normal_mass(lo, hi, 0, 1) + normal_mass(lo, hi, separation, 1)) / 2;
}

// Integrates over x1 alone: given x1, the second coordinate is normal with sd 1, so its share of
// the box is closed form. Its centre is 0 at x1 = 10 or -10 and 100 * b at x1 = 0.
double Ridge::mass(const Box<2>& box) const {
  return integral(
      [&](double x1) {
        return normal_density(x1, 0, 10) *
               normal_mass(box.lowest[1], box.highest[1], -b * (core::sq(x1) - 100), 1);
      },
      box.lowest[0], box.highest[0]);
}

double Funnel::mass(const Box<2>& box) const {
  return integral(
      [&](double v) {
        // Given v, the second coordinate has variance exp(v), hence sd exp(v / 2): 1 at v = 0,
        // about 2.72 at v = 2.
        return normal_density(v, 0, sd) * normal_mass(box.lowest[1], box.highest[1], 0, std::exp(v / 2));
      },
      box.lowest[0], box.highest[0]);
}

double Mixture::mass(const Box<2>& box) const {
  const auto at = [&](double centre) {
    return normal_mass(box.lowest[0], box.highest[0], centre, 1) * normal_mass(box.lowest[1], box.highest[1], centre, 1);
  };
  // The axes multiply within a component, and only then are the components averaged. A box holding
  // just one of two distant centres gets (1 + 0) / 2 = 0.5; averaging each axis first would give
  // 0.25.
  return (at(0) + at(separation)) / 2;
}

double Correlated::mass(const Box<2>& box) const {
  // The sd of the second coordinate once x1 is known: rho = 0.6 gives 0.8, around a mean of 1.2 at
  // x1 = 2. rho must lie strictly between -1 and 1, as normal_mass divides by this.
  const double conditional_sd = std::sqrt(1 - core::sq(rho));
  return integral(
      [&](double x1) {
        return normal_density(x1, 0, 1) * normal_mass(box.lowest[1], box.highest[1], rho * x1, conditional_sd);
      },
      box.lowest[0], box.highest[0]);
}

template <int D>
std::variant<Target<D>, std::string> choose(const Request& request) {
  // Stays empty until a name matches, which tells an unknown name from a known one with bad
  // parameters.
  std::optional<std::variant<Target<D>, std::string>> chosen;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto try_one = [&]<class T>(std::type_identity<T>) {
      if (chosen || T::name != request.name) return;
      std::variant<T, std::string> made = with_parameters<T>(request);
      if (std::string* reason = std::get_if<std::string>(&made))
        chosen = *reason;
      else
        chosen = Target<D>(std::get<T>(made));
    };
    (try_one(std::type_identity<std::variant_alternative_t<I + 1, Target<D>>>{}), ...);
  }(std::make_index_sequence<std::variant_size_v<Target<D>> - 1>());
  if (chosen) return *chosen;
  const std::string here = D == 1 ? "on the line" : "in the plane";
  // 3 - D swaps 1 and 2, so a name that exists only in the other dimension gets a more helpful
  // message than an unknown one.
  if (has_target<3 - D>(request.name))
    return "target '" + request.name + "' is a target " + (D == 1 ? "in the plane" : "on the line") +
           " and this program samples " + here + ": expected " + names<D>();
  return "unknown target '" + request.name + "': expected " + names<D>();
}

template <int D>
Description describe(const Target<D>& target) {
  return std::visit(
      [](const auto& t) -> Description {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, Defined>) {
          return {};
        } else {
          Description d{.name = std::string(T::name), .parameters = {}, .coordinates = {}};
          const std::vector<double> values = t.values();
          // Values and names are paired by position, so values() must keep the order of
          // T::parameters.
          for (std::size_t k = 0; k < values.size(); ++k) d.parameters.emplace_back(T::parameters[k].name, values[k]);
          for (const Moments& m : t.coordinates()) d.coordinates.push_back(m);
          return d;
        }
      },
      target);
}

template <int D>
double mass(const Target<D>& target, const Box<D>& box) {
  return std::visit(
      [&](const auto& t) -> double {
        // Defined gives 1 whatever the box, even an empty one.
        if constexpr (std::is_same_v<std::decay_t<decltype(t)>, Defined>)
          return 1.0;
        else
          return t.mass(box);
      },
      target);
}

// The root mean square of the coordinates' sds: 3 and 4 give sqrt(25 / 2), about 3.54. One missing
// sd leaves the whole result empty.
std::optional<double> usual_sd(const Description& description) {
  double variance = 0.0;
  for (const Moments& m : description.coordinates) {
    if (!m.sd) return std::nullopt;
    variance += core::sq(*m.sd);
  }
  return std::sqrt(variance / static_cast<double>(description.coordinates.size()));
}

// The template bodies live in this source file, so other sources can link only to the dimensions
// instantiated here.
template std::variant<Target<1>, std::string> choose<1>(const Request&);
template std::variant<Target<2>, std::string> choose<2>(const Request&);
template Description describe<1>(const Target<1>&);
template Description describe<2>(const Target<2>&);
template double mass<1>(const Target<1>&, const Box<1>&);
template double mass<2>(const Target<2>&, const Box<2>&);

}  // namespace targets
