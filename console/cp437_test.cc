#include "console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <utility>

namespace tavrix {
namespace {

// The C library's own code page 437 converter, as an independent account of the table.
std::string LibraryUtf8(std::uint8_t byte) {
  iconv_t cd = ::iconv_open("UTF-8", "CP437");
  // iconv_open reports failure as (iconv_t)-1.
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  EXPECT_NE(::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
  ::iconv_close(cd);
  // The result's length is what iconv used of the buffer: a two-byte character leaves outLeft at
  // 6, so 8 - 6 = 2 bytes are kept.
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, EveryByteMatchesThePublishedTable) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    // The lower half must map to itself, so it needs no library; only 128 to 255 are compared with
    // iconv.
    if (b < 128) {
      EXPECT_EQ(kCp437ToUnicode[byte], b);
      EXPECT_EQ(CharToUTF8(byte), std::string(1, static_cast<char>(b))) << b;
    } else {
      EXPECT_EQ(CharToUTF8(byte), LibraryUtf8(byte)) << b;
    }
  }
}

// The stand-ins of answer 3 are plain ASCII, and the screens' own characters look like what
// they stand for.
TEST(Cp437, AsciiStandIns) {
  for (int b = 0; b < 256; ++b) {
    const char ascii = CharToAscii(static_cast<std::uint8_t>(b));
    EXPECT_EQ(ascii & 0x80, 0) << b;
    if (b < 128) {
      EXPECT_EQ(ascii, static_cast<char>(b));
    }
  }
  const std::pair<std::uint8_t, char> cases[] = {
      {0xC4, '-'}, {0xCD, '-'}, {0xB3, '|'}, {0xBA, '|'}, {0xC0, '+'}, {0xD9, '+'},
      {0xDA, '+'}, {0xC9, '+'}, {0xC5, '+'}, {0xDB, '#'}, {0xDC, '#'}, {0xDF, '#'},
      {0xB2, '#'}, {0xB1, '#'}, {0xB0, '.'}, {0xFA, '.'}, {0xFB, '*'}, {0x82, '?'},
  };
  for (const auto& [byte, ascii] : cases) EXPECT_EQ(CharToAscii(byte), ascii) << int(byte);
}

TEST(Cp437, EncodesOneToThreeBytes) {
  EXPECT_EQ(CharToUTF8(65), "A");
  EXPECT_EQ(CharToUTF8(130), "\xc3\xa9");      // e acute, U+00E9
  EXPECT_EQ(CharToUTF8(219), "\xe2\x96\x88");  // full block, U+2588
  EXPECT_EQ(CharToUTF8(159), "\xc6\x92");      // f hook, U+0192
  EXPECT_EQ(CharToUTF8(255), "\xc2\xa0");      // no-break space, U+00A0
}

TEST(Cp437, ControlBytesAsPictures) {
  const std::pair<std::uint8_t, std::string> cases[] = {
      {0, " "},       {1, "\u263A"},  {7, "\u2022"},   {9, "\u25CB"}, {10, "\u25D9"},
      {27, "\u2190"}, {31, "\u25BC"}, {127, "\u2302"}, {'A', "A"},    {0xDB, "\u2588"},
  };
  for (const auto& [byte, utf8] : cases) EXPECT_EQ(GlyphToUTF8(byte), utf8) << int{byte};
  for (int b = 0; b < 256; ++b) {
    const std::string glyph = GlyphToUTF8(static_cast<std::uint8_t>(b));
    // A UTF-8 multi-byte lead is at least 0xC2, so checking only the first byte rules out C0
    // controls and DEL; NUL passes as its blank " ".
    const auto lead = static_cast<unsigned char>(glyph[0]);
    EXPECT_TRUE(lead >= 32 && lead != 127) << b << ": a control byte would go out";
  }
}

}  // namespace
}  // namespace tavrix
