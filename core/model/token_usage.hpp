#pragma once
// Token and cost totals: what one reply used, or what a thread's counted replies added up to.
#include <cstdint>
#include <optional>

namespace ramifex::model {

struct TokenUsage {
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::optional<double> cost_usd;  // absent when no cost was reported

  bool operator==(const TokenUsage&) const = default;
};

}  // namespace ramifex::model
