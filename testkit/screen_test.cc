// The test terminal itself: what the installer sends must show as a terminal would show it,
// however the reads happen to cut the stream.
#include "testkit/screen.h"

#include <string>

#include <gtest/gtest.h>

namespace tavrix::screentest {
namespace {

TEST(EmulatorScreen, Utf8SequenceCutByAReadShowsWhole) {
  // "a", an arrow (3 bytes), a four-byte character and "z", cut at every place in turn.
  const std::string text = "a\xE2\x86\x90\xF0\x9F\x98\x80z";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE("cut after byte " + std::to_string(cut));
    Screen screen(80, 25, Screen::Charset::kUtf8);
    screen.Feed(text.substr(0, cut));
    screen.Feed(text.substr(cut));
    EXPECT_EQ(screen.CodePoint(1, 1), std::uint32_t{'a'});
    EXPECT_EQ(screen.CodePoint(2, 1), 0x2190u);
    EXPECT_EQ(screen.CodePoint(3, 1), 0x1F600u);
    EXPECT_EQ(screen.CodePoint(5, 1), std::uint32_t{'z'});
  }
}

TEST(EmulatorScreen, MalformedUtf8IsNotHeldBack) {
  // A stray continuation byte and a lead byte followed by ASCII reach the emulator at once.
  Screen screen(80, 25, Screen::Charset::kUtf8);
  screen.Feed("\x86x\xE2y");
  EXPECT_EQ(screen.CodePoint(2, 1), std::uint32_t{'x'});
  EXPECT_EQ(screen.CodePoint(4, 1), std::uint32_t{'y'});
}

}  // namespace
}  // namespace tavrix::screentest
