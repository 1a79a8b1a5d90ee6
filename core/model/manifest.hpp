#pragma once
// The canvas manifest ("ramifex.json"): format number, canvas name, the order in which the
// threads were made, and the window of each thread on the canvas map.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ramifex::model {

// Window colours; a thread added while n threads are listed gets entry n % 8.
inline constexpr std::array<std::string_view, 8> THREAD_PALETTE = {
    "#2f80ed", "#27ae60", "#f2994a", "#eb5757", "#2bb5c8", "#d4a017", "#e056a0", "#6d8a3a"};

// The format a new canvas is written with; an open accepts 1 and this.
inline constexpr std::uint32_t CURRENT_CANVAS_FORMAT = 2;

// The window of one thread on the canvas map. A new window has no position and no size
// until a frame is set; absent values are left out of the file, never written as null.
struct ThreadUi {
  std::string color;
  bool collapsed = false;
  std::optional<std::string> group;  // compare-group id
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  std::optional<std::int32_t> w;
  std::optional<std::int32_t> h;

  bool operator==(const ThreadUi&) const = default;
};

struct Manifest {
  std::uint32_t format = CURRENT_CANVAS_FORMAT;
  std::string name;
  std::vector<std::string> thread_order;  // thread ids in the order they were added
  std::map<std::string, ThreadUi> ui;     // by thread id, byte order

  bool operator==(const Manifest&) const = default;
};

}  // namespace ramifex::model
