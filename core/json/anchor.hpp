#pragma once
// The JSON form of an anchor: the object {"threadId", "blockId"} (written in that order);
// read from that object (both required strings, others ignored) or from [threadId, blockId].
#include "core/json/decode.hpp"
#include "core/json/stream_writer.hpp"
#include "core/model/anchor.hpp"

namespace ramifex::json {

inline constexpr std::string_view ANCHOR_EXPECTING = "struct Anchor";

// Appends {"threadId": ..., "blockId": ...} to what the writer is writing.
void anchor_to_json(const model::Anchor& anchor, StreamWriter& out);
Status read(const Node& node, model::Anchor& out);

}  // namespace ramifex::json
