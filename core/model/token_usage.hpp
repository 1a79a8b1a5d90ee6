#pragma once
// Token and cost totals: what one reply used, or what a thread's counted replies added up to.
#include <cstdint>
#include <limits>
#include <optional>

namespace ramifex::model {

struct TokenUsage {
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::optional<double> cost_usd;  // absent when no cost was reported

  bool operator==(const TokenUsage&) const = default;
};

// Token counts add up to the largest count rather than wrapping round to a small one.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace ramifex::model
