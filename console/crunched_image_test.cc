#include "console/crunched_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/output.h"
#include "testkit/screen.h"
#include "testkit/terminal_fds.h"

namespace tavrix {
namespace {

using screentest::PacketPipe;
using screentest::Pty;
using screentest::Screen;
using Bytes = std::vector<std::uint8_t>;
using Attrs = std::vector<std::uint8_t>;

Bytes Stream(std::initializer_list<std::uint8_t> codes) {
  return Bytes(codes);
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An output object on a packet pipe, drawn into an 80 x 25 terminal whose cells all hold "#"
// in grey on black before the picture comes, so that undrawn cells show.
class ImageOutput : public ::testing::Test {
 protected:
  ImageOutput() : out(true, pipe.writer.get()), screen(80, 25) {
    Show();
    Prefill(screen, 80, 25);
  }

  static void Prefill(Screen& s, int cols, int rows) {
    for (int row = 1; row <= rows; ++row) {
      s.Feed("\x1b[0m\x1b[" + std::to_string(row) + ";1H" + std::string(cols, '#'));
    }
  }

  void Draw(const Bytes& data, int width = 80, int x = 1, int y = 1) {
    out.DrawCrunchedImage(data, width, x, y);
    Show();
  }

  void Show() {
    for (const std::string& p : pipe.Packets()) screen.Feed(p);
  }

  PacketPipe pipe = PacketPipe::Open();
  TOutput out;
  Screen screen;
};

TEST_F(ImageOutput, RunsRowsAndBlanks) {
  Draw(Stream({25, 0, 'A', 25, 4, 'B', 26, 2, 219, 24, 'c', 24}));
  EXPECT_EQ(screen.Text(1, 1, 12), " A     B\xdb\xdb\xdb ") << screen.Dump();
  EXPECT_EQ(screen.Attrs(1, 1, 11), Attrs(11, 7));
  // The rest of each drawn row is blanked in black on black up to the width.
  EXPECT_EQ(screen.Text(12, 1, 69), std::string(69, ' '));
  EXPECT_EQ(screen.Attrs(12, 1, 69), Attrs(69, 0));
  EXPECT_EQ(screen.Text(1, 2, 80), "c" + std::string(79, ' '));
  EXPECT_EQ(screen.Text(1, 3, 80), std::string(80, ' ')) << "the row the final break opened";
  EXPECT_EQ(screen.Text(1, 4, 80), std::string(80, '#')) << "rows after the picture stay";
  // A stream that ends with a row break ends at column 1 of the next row.
  EXPECT_EQ(out.CursorX(), 1);
  EXPECT_EQ(out.CursorY(), 3);
  EXPECT_EQ(screen.CursorX(), 1);
  EXPECT_EQ(screen.CursorY(), 3);
}

TEST_F(ImageOutput, ColourCodesAndBytesWithoutEffect) {
  Draw(Stream({20, 'a', 9, 'b', 16, 'c', 27, 28, 29, 30, 31, 'd', 0, 'e'}));
  EXPECT_EQ(screen.Text(1, 1, 6), "abcde ");
  EXPECT_EQ(screen.Attrs(1, 1, 6), (Attrs{0x47, 0x49, 0x09, 0x09, 0x00, 0x00}));
  EXPECT_EQ(out.TextAttr(), 0x00) << "the attribute at the end of the stream stays in effect";
  EXPECT_EQ(out.CursorX(), 6);
  EXPECT_EQ(out.CursorY(), 1);
  EXPECT_EQ(screen.CursorX(), 6);
}

TEST_F(ImageOutput, XAndYChooseWhatIsDrawnWithoutMovingThePicture) {
  Draw(Text("abcdefgh") + Stream({24}) + Text("ijklmnop"), 6, 5, 2);
  EXPECT_EQ(screen.Text(1, 1, 8), "########") << "row 1 is not drawn";
  EXPECT_EQ(screen.Text(1, 2, 8), "####mn##");
  EXPECT_EQ(out.CursorX(), 9);
  EXPECT_EQ(out.CursorY(), 2);
}

TEST_F(ImageOutput, AStreamCutInsideARunEndsThere) {
  const Bytes data = Stream({'a', 'b', 26, 3, 'Z'});
  out.DrawCrunchedImage(std::span(data).first(4), 80, 1, 1);
  Show();
  EXPECT_EQ(screen.Text(1, 1, 4), "ab  ");
  EXPECT_EQ(out.CursorX(), 3);
  Draw(Stream({'a', 'b', 25}));
  EXPECT_EQ(screen.Text(1, 1, 4), "ab  ");
  EXPECT_EQ(out.CursorX(), 3);
}

TEST_F(ImageOutput, TheScrollRegionIsGivenBackAndTheCursorFollows) {
  out.SetScrollRegion(5, 20, false);
  Draw(Stream({24, 24, 24, 24, 24, 24, 24, 24, 24, 24,  24, 24,
               24, 24, 24, 24, 24, 24, 24, 24, 24, 'z', 'y'}));
  EXPECT_EQ(screen.Text(1, 22, 3), "zy ") << "rows below the region are drawn too";
  EXPECT_EQ(out.RegionTop(), 5);
  EXPECT_EQ(out.RegionBottom(), 20);
  // The end position lies below the region, so the cursor ends on the region's bottom row.
  EXPECT_EQ(out.CursorX(), 3);
  EXPECT_EQ(out.CursorY(), 20);
  EXPECT_EQ(screen.CursorX(), 3);
  EXPECT_EQ(screen.CursorY(), 20);
  // A line feed there scrolls rows 5 to 20 only.
  out.WriteAt(1, 5, 7, "five");
  out.WriteAt(1, 6, 7, "six");
  out.WriteText("\n");
  Show();
  EXPECT_EQ(screen.Text(1, 5, 4), "six ");
  EXPECT_EQ(screen.Text(1, 4, 4), "    ");
  EXPECT_EQ(screen.Text(1, 22, 3), "zy ");
}

TEST_F(ImageOutput, UsesUtf8WhenTheTerminalWantsIt) {
  Screen utf8(80, 25, Screen::Charset::kUtf8);
  out.SetCharset(Charset::kUtf8);
  out.DrawCrunchedImage(Stream({26, 1, 219, 130}), 10, 1, 1);
  for (const std::string& p : pipe.Packets()) utf8.Feed(p);
  EXPECT_EQ(utf8.CodePoint(1, 1), 0x2588u);
  EXPECT_EQ(utf8.CodePoint(2, 1), 0x2588u);
  EXPECT_EQ(utf8.CodePoint(3, 1), 0xE9u);
}

// A stream of 26 rows: the picture has 25 on every terminal, and a taller one shows nothing of
// the 26th below it.
TEST(ImageHeight, RowsPastThePictureAreCut) {
  Bytes data;
  for (int row = 1; row <= 26; ++row) data = data + Text("r" + std::to_string(row)) + Stream({24});
  for (int rows : {25, 60}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    Pty pty = Pty::Open(80, rows);
    Screen screen(80, rows);
    TOutput out(true, pty.slave.get());
    out.DrawCrunchedImage(data, 80, 1, 1);
    screen.Feed(pty.Drain());
    const int below = out.OriginY() + 25;
    if (below <= rows) {
      EXPECT_EQ(screen.Text(below), std::string(80, ' '));
    }
    screen.UsePictureCoordinates();
    EXPECT_EQ(screen.Text(1, 25, 4), "r25 ");
    EXPECT_EQ(out.CursorY(), 25);
    EXPECT_EQ(screen.CursorY(), 25);
    EXPECT_EQ(out.CursorX(), 1);
  }
}

// The layout holds 160 columns and 60 rows: what a stream places beyond is dropped, and a
// width beyond the screen in use draws only up to its last column.
TEST(ImageLayout, NothingIsKeptOrDrawnBeyondItsEdges) {
  ScreenImage image;
  DecodeCrunchedImage(Text(std::string(170, 'w')) + Stream({24, 25, 255, 25, 255}), 60, image);
  EXPECT_EQ(image.Cells[0][159].Ch, 'w');
  EXPECT_EQ(image.Cells[1][159].Ch, ' ');
  EXPECT_EQ(image.EndX, 161);
  EXPECT_EQ(image.EndY, 2);

  Bytes deep(70, 24);
  DecodeCrunchedImage(deep + Text("Q"), 60, image);
  for (const auto& row : image.Cells) {
    for (const ScreenImage::Cell& cell : row) ASSERT_EQ(cell.Ch, 0);
  }
  EXPECT_EQ(image.EndY, 60);
  DecodeCrunchedImage(deep, 25, image);
  EXPECT_EQ(image.EndY, 25);

  // On a terminal as large as the layout the picture still has 80 columns and 25 rows.
  Pty pty = Pty::Open(200, 70);
  Screen screen(200, 70);
  TOutput out(true, pty.slave.get());
  out.DrawCrunchedImage(Text(std::string(170, 'w')) + Stream({24}) + deep + Text("Q"), 200, 1, 1);
  screen.Feed(pty.Drain());
  for (int row = 1; row <= 70; ++row) {
    const std::string expected =
        row == out.OriginY() ? std::string(60, ' ') + std::string(80, 'w') + std::string(60, ' ')
                             : std::string(200, ' ');
    EXPECT_EQ(screen.Text(row), expected) << "row " << row;
  }
  EXPECT_EQ(out.CursorX(), 2);
  EXPECT_EQ(out.CursorY(), 25);
}

}  // namespace
}  // namespace tavrix
