/*
 * Looks up object members from the back, so the last of repeated keys wins, and clears places
 * throughout a tree by recursing into its children.
 */
#include "core/json/node.hpp"

namespace ramifex::json {

const Node* Node::find(std::string_view key) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

void forget_positions(Node& node) {
  node.begin = Position{};
  node.end = Position{};
  for (Node& item : node.items) forget_positions(item);
  for (Member& member : node.members) {
    member.key_end = Position{};
    forget_positions(member.value);
  }
}

}  // namespace ramifex::json
