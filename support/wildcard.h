// File-mask matching for extract mode: "*" takes any run of bytes, "?" exactly one byte,
// every other byte stands for itself. The whole name must match.
#pragma once

#include <string_view>

namespace tavrix {

// ignoreCase folds ASCII letters only. Runs in O(|mask| x |name|): a mask with many stars
// cannot make it backtrack exponentially.
bool WildcardMatch(std::string_view mask, std::string_view name, bool ignoreCase);

}  // namespace tavrix
