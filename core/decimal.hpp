#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace core {

// A value as the console and the messages show it: a whole number in digits, any other
// the shortest decimal that reads back as the same double.
inline std::string shortest(double value) {
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

}  // namespace core
