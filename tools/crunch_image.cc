// crunch_image: turns a screen drawing (tools/screen_art.h) into a C++ source file that holds
// its crunched stream, for pictures that a program draws with the output object.
//
//   crunch_image DRAWING OUTPUT.cc INCLUDE FUNCTION
//
// OUTPUT.cc defines `std::span<const std::uint8_t> FUNCTION()` in namespace tavrix after
// #include "INCLUDE". Exit code 1 with a message when the drawing is faulty.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "support/replace_file.h"
#include "tools/screen_art.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: crunch_image DRAWING OUTPUT.cc INCLUDE FUNCTION\n";
    return 2;
  }
  const std::string drawingPath = argv[1];
  std::ifstream in(drawingPath, std::ios::binary);
  if (!in) {
    std::cerr << "crunch_image: cannot read " << drawingPath << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  std::string error;
  const auto drawing = tavrix::art::ParseDrawing(text.str(), error);
  if (!drawing) {
    std::cerr << drawingPath << ": " << error << "\n";
    return 1;
  }
  const auto stream = tavrix::art::Crunch(*drawing);
  // The drawing's name without its directories, so the output is the same in any checkout.
  const std::string origin = drawingPath.substr(drawingPath.find_last_of('/') + 1);
  const std::string source = tavrix::art::CrunchedSource(stream, argv[3], argv[4], origin);

  if (tavrix::ReplaceFileContents(argv[2], source) != 0) {
    std::cerr << "crunch_image: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
