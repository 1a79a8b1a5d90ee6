#pragma once
// What routing an app-server line needs, followed while a scanner walks the line's JSON: whether
// the line is an object with a text "method", whether it has an "id" that is not null, and
// whether its "params" hold a text "threadId". A repeated key counts with its last value, as in
// the parsed value. Both the quick pass and the JSON library's event reader feed it.
#include <cstddef>
#include <string_view>

#include "core/providers/codex_wire.hpp"

namespace ramifex::providers {

class CodexRouteState {
 public:
  enum class Value { Null, Text, Object, Other };

  std::size_t depth() const { return depth_; }

  // Whether a member name read now is one the route looks at.
  bool name_counts() const { return (depth_ == 1 && top_is_object_) || (depth_ == 2 && in_params_); }
  void name(std::string_view name) {
    if (depth_ == 1 && top_is_object_) {
      key_ = name == "method" ? Key::Method : name == "id" ? Key::Id : name == "params" ? Key::Params : Key::Other;
    } else if (depth_ == 2 && in_params_) {
      key_ = name == "threadId" ? Key::ThreadId : Key::Other;
    }
  }

  // Whether a text that starts now is the thread id; the scanner keeps the text and calls
  // `thread_id_found` instead of `value`.
  bool at_thread_id() const { return depth_ == 2 && in_params_ && key_ == Key::ThreadId; }
  void thread_id_found() { has_thread_id_ = true; }

  // A value of this kind starts at the current depth: a member of the line's object or of its
  // "params".
  void value(Value kind) {
    if (depth_ == 1 && top_is_object_) {
      switch (key_) {
        case Key::Method: method_is_text_ = kind == Value::Text; break;
        case Key::Id: has_id_ = kind != Value::Null; break;
        case Key::Params:
          has_thread_id_ = false;
          in_params_ = kind == Value::Object;
          break;
        default: break;
      }
    } else if (at_thread_id()) {
      has_thread_id_ = false;
    }
  }

  // An object or an array starts; false when it nests deeper than kCodexMaxLineDepth.
  bool open(bool object) {
    value(object ? Value::Object : Value::Other);
    if (depth_ == 0 && object) top_is_object_ = true;
    return ++depth_ <= kCodexMaxLineDepth;
  }
  void close() {
    if (--depth_ == 1) {
      in_params_ = false;
      key_ = Key::Other;
    }
  }

  // The route of the whole line; `thread_id` is the text last kept at `at_thread_id`.
  CodexLineRoute route(std::string_view thread_id) const {
    CodexLineRoute route;
    if (top_is_object_ && method_is_text_) {
      route.kind = has_id_ ? CodexLineKind::ServerRequest : CodexLineKind::Notification;
    }
    if (route.kind == CodexLineKind::Notification && has_thread_id_) route.thread_id = thread_id;
    return route;
  }

 private:
  enum class Key { Other, Method, Id, Params, ThreadId };

  std::size_t depth_ = 0;
  Key key_ = Key::Other;  // of the member being read at depth 1, or at depth 2 inside "params"
  bool top_is_object_ = false;
  bool method_is_text_ = false;
  bool has_id_ = false;
  bool in_params_ = false;
  bool has_thread_id_ = false;
};

}  // namespace ramifex::providers
