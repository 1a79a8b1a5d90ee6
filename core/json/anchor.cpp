/*
 * Writes an anchor as an object and reads it through read_record. Members decode straight into the
 * target, so a failed read can leave it half filled.
 */
#include "core/json/anchor.hpp"

namespace ramifex::json {

void anchor_to_json(const model::Anchor& anchor, StreamWriter& out) {
  out.begin_object();
  out.key("threadId");
  out.string(anchor.thread_id);
  out.key("blockId");
  out.string(anchor.block_id);
  out.end_object();
}

Status read(const Node& node, model::Anchor& out) {
  return read_record(node, ANCHOR_EXPECTING,
                     {required("threadId", out.thread_id), required("blockId", out.block_id)});
}

}  // namespace ramifex::json
