#include "core/json/anchor.hpp"

namespace ramifex::json {

Value anchor_to_json(const model::Anchor& anchor) {
  Value value = Value::object();
  value["threadId"] = anchor.thread_id;
  value["blockId"] = anchor.block_id;
  return value;
}

Status read(const Node& node, model::Anchor& out) {
  return read_record(node, ANCHOR_EXPECTING,
                     {required("threadId", out.thread_id), required("blockId", out.block_id)});
}

}  // namespace ramifex::json
