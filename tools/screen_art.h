// A text-screen picture kept as a readable drawing (the picture as UTF-8 rows and a parallel
// colour map) and its crunched form, the compact stream that the output object's image
// renderer draws (console/crunched_image.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix::art {

struct Cell {
  std::uint8_t ch = ' ';  // the code page 437 byte
  std::uint8_t fg = 0;    // foreground colour 0-15, on black; unused for a blank
  bool Blank() const { return ch == ' '; }
};

// Rows from the top; a row holds its cells up to its last non-blank one.
struct Drawing {
  std::vector<std::vector<Cell>> rows;
};

// The largest picture the renderer's layout holds.
inline constexpr std::size_t kMaxColumns = 160;
inline constexpr std::size_t kMaxRows = 60;

// Reads a drawing file: "#" comment lines, then the rows between the lines "picture" and
// "end" and the colour map between "colours" and "end". Under each non-blank character of the
// picture the colour map holds a hex digit; under a blank a "." or a space (or the row ends).
// On failure returns nothing and words the fault, with its line, in `error`.
std::optional<Drawing> ParseDrawing(std::string_view text, std::string& error);

// The crunched stream that draws the drawing from column 1, row 1: colour codes only where the
// colour changes, runs for repeated characters and blanks, a row break between rows. Trailing
// blanks are left out (the renderer draws unwritten cells as blanks).
std::vector<std::uint8_t> Crunch(const Drawing& drawing);

// A C++ source file that defines `std::span<const std::uint8_t> function()` returning the
// stream, in namespace tavrix, after #include "include"; `origin` names the drawing it came
// from in the file's comment.
std::string CrunchedSource(std::span<const std::uint8_t> stream, std::string_view include,
                           std::string_view function, std::string_view origin);

}  // namespace tavrix::art
