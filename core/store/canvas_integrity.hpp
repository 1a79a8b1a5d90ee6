#pragma once
// The last step of opening a canvas: references that point nowhere (a branch's parent, a
// comment's or a mark's block).
#include <set>
#include <string>
#include <vector>

#include "core/model/canvas.hpp"
#include "core/model/problem.hpp"

namespace ramifex::store {

// `unloaded`: ids that threadOrder lists validly but whose files did not load; a parent
// among them is not reported again. Findings in ascending order of thread id.
std::vector<model::Problem> check_canvas_integrity(const model::Canvas& canvas,
                                                   const std::set<std::string>& unloaded);

}  // namespace ramifex::store
