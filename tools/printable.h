// Names from archives and manifests may hold any byte; the tools show them escaped.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

// Printable ASCII stays as it is, a backslash becomes "\\" and every other byte "\xNN".
std::string Printable(std::string_view text);

}  // namespace tavrix
