/*
 * Formats import tickets: 7 gives "i_000000000007"; numbers beyond 12 digits keep every digit.
 */
#include "core/engine/import_entry.hpp"

#include <fmt/format.h>

namespace ramifex::engine {

std::string import_ticket(std::uint64_t number) { return fmt::format("i_{:012}", number); }

}  // namespace ramifex::engine
