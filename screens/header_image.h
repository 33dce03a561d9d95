// The header picture of the full-screen installer as a crunched screen image, 80 columns wide:
// the logo on rows 1 to 11, the web-site line on row 23 and the bottom frame line on row 25.
// Its source is generated at build time from the drawing screens/header_art.txt.
#pragma once

#include <cstdint>
#include <span>

namespace tavrix {

std::span<const std::uint8_t> HeaderImage();

}  // namespace tavrix
