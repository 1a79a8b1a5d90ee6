#pragma once
// The JSON form of an anchor: the object {"threadId", "blockId"} (written in that order);
// read from that object (both required strings, others ignored) or from [threadId, blockId].
#include "core/json/decode.hpp"
#include "core/json/write.hpp"
#include "core/model/anchor.hpp"

namespace ramifex::json {

inline constexpr std::string_view ANCHOR_EXPECTING = "struct Anchor";

Value anchor_to_json(const model::Anchor& anchor);
Status read(const Node& node, model::Anchor& out);

}  // namespace ramifex::json
