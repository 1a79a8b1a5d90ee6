#pragma once
// What a finished Anthropic reply cost in US dollars, from a price table compiled in.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ramifex::providers {

inline constexpr double kWebSearchPriceUsd = 0.01;

// The cost of one reply, or none for a model the table does not know; a dated snapshot
// ("-YYYYMMDD") is priced like its base id. The input count already includes the
// cache-creation and cache-read tokens, all at the input price.
std::optional<double> anthropic_cost(std::string_view model, std::uint64_t input_tokens,
                                     std::uint64_t output_tokens, std::uint64_t web_searches);

}  // namespace ramifex::providers
