// Product settings that the full-screen installer shows: the title screen's lines and where the
// package's documentation lives. The header picture has its own drawing (header_art.txt).
#pragma once

#include <string_view>

#include "installer/version.h"

namespace tavrix {

inline constexpr std::string_view kTitle =
    "Tavrix BBS Installation Utility Version " TAVRIX_VERSION;
inline constexpr std::string_view kCopyrightLine = "Copyright (C) 2026 Tavrix Software";
// Host of the package's documentation wiki, named on the closing page of an installation.
inline constexpr std::string_view kWikiHost = "wiki.tavrix.example";

}  // namespace tavrix
