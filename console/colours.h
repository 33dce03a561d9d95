// The text attributes that the screens draw with: a foreground colour in the low four bits, a
// background colour in the three above them (a PC text-mode attribute byte).
#pragma once

#include <cstdint>

namespace tavrix {

inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kBlue = 1;
inline constexpr std::uint8_t kGrey = 7;
inline constexpr std::uint8_t kDarkGrey = 8;
inline constexpr std::uint8_t kLightBlue = 9;
inline constexpr std::uint8_t kLightGreen = 10;
inline constexpr std::uint8_t kLightCyan = 11;
inline constexpr std::uint8_t kLightRed = 12;
inline constexpr std::uint8_t kWhite = 15;

// A foreground on a blue background.
inline constexpr std::uint8_t kLightBlueOnBlue = 25;
inline constexpr std::uint8_t kLightCyanOnBlue = 27;
inline constexpr std::uint8_t kWhiteOnBlue = 31;

}  // namespace tavrix
