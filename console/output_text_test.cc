/*
 * Drives TOutput's text calls into a packet pipe and replays every write on a simulated 80 x 25
 * terminal. Each test can then compare the bytes sent, the terminal's cells, attributes and
 * cursor, and the object's own cursor and attribute. Each step drains the pipe with Show before it
 * checks anything, so an assertion sees only what was sent since the last Show. The cases cover
 * the 255-byte cut, wrapping and scrolling at the bottom, "|nn" colour codes, and clipping at a
 * width or the screen edge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/output.h"
#include "testkit/screen.h"
#include "testkit/terminal_fds.h"

namespace tavrix {
namespace {

using screentest::PacketPipe;
using screentest::Screen;
using Packets = std::vector<std::string>;
using Attrs = std::vector<std::uint8_t>;

// An 80 x 25 output object on a packet pipe, and a terminal that shows what it sent.
class TextOutput : public ::testing::Test {
 protected:
  // Show here drains whatever construction sent, so every test starts with an empty pipe and a
  // terminal in step with the object.
  TextOutput() : out(true, pipe.writer.get()), screen(80, 25) { Show(); }

  // Feeds what was sent since the last call to the terminal and returns it, one string a write.
  Packets Show() {
    Packets packets = pipe.Packets();
    for (const std::string& p : packets) screen.Feed(p);
    return packets;
  }

  // Declared before out so that, by member order, the pipe is open before out is built with its
  // writer end.
  PacketPipe pipe = PacketPipe::Open();
  TOutput out;
  Screen screen;
};

TEST_F(TextOutput, WriteLineKeepsAtMost255BytesWithItsLineEnd) {
  struct Case {
    std::size_t length;
    std::string end;
  };
  // The line end counts toward the 255 bytes: 253 + "\r\n" and 254 + "\r" make 255 exactly, 255
  // leaves no room for one, and 300 is cut to 255.
  const Case cases[] = {{253, "\r\n"}, {254, "\r"}, {255, ""}, {300, ""}};
  for (const Case& c : cases) {
    out.MoveCursor(1, 1);
    Show();
    out.WriteLine(std::string(c.length, 'x'));
    std::string sent;
    for (const std::string& p : Show()) sent += p;
    const std::size_t text = std::min<std::size_t>(c.length, 255);
    // Only the prefix is compared, since other bytes such as a cursor move may follow the text in
    // the same write.
    ASSERT_GE(sent.size(), text + c.end.size());
    EXPECT_EQ(sent.substr(0, text + c.end.size()), std::string(text, 'x') + c.end) << c.length;
    EXPECT_EQ(sent.find('x', text), std::string::npos);
    // 253, 254 and 255 characters end in row 4; only a line feed takes the cursor on.
    EXPECT_EQ(out.CursorY(), c.end == "\r\n" ? 5 : 4) << c.length;
    EXPECT_EQ(screen.CursorY(), out.CursorY());
  }
}

// From row 24 the a's fill that row and wrap to row 25, and the b's fill row 25. The "c" after
// that wrap on the bottom row scrolls once, and the line feed scrolls again, leaving a and b on
// rows 22 and 23.
TEST_F(TextOutput, WriteTextWrapsScrollsAndKeepsTheCallersColour) {
  out.MoveCursor(1, 24);
  out.SetTextAttr(0x1E);
  out.WriteText(std::string(80, 'a') + std::string(80, 'b') + "c\r\nd");
  Show();
  EXPECT_EQ(screen.Text(1, 22, 80), std::string(80, 'a')) << screen.Dump();
  EXPECT_EQ(screen.Text(1, 23, 80), std::string(80, 'b'));
  EXPECT_EQ(screen.Text(1, 24, 2), "c ");
  EXPECT_EQ(screen.Text(1, 25, 2), "d ");
  EXPECT_EQ(screen.Attrs(1, 23, 1), Attrs{0x1E});
  EXPECT_EQ(screen.Attrs(1, 25, 2), (Attrs{0x1E, 0x07})) << "the scrolled-in row is grey on black";
  EXPECT_EQ(out.TextAttr(), 0x1E);
  EXPECT_EQ(out.CursorX(), 2);
  EXPECT_EQ(out.CursorY(), 25);
  EXPECT_EQ(screen.CursorX(), 2);
  EXPECT_EQ(screen.CursorY(), 25);

  out.MoveCursor(1, 1);
  out.WriteText(std::string(300, 'z'));
  Show();
  // From (1,1) the 255 bytes left of 300 fill rows 1 to 3 (240) and 15 cells of row 4.
  EXPECT_EQ(screen.Text(1, 4, 16), std::string(15, 'z') + " ") << "cut at 255 bytes";
}

// The directory form's prompt: 44 characters in colours 7, 8 and 15, then spaces in colour 7 to
// width 64, of which those past column 80 are dropped.
TEST_F(TextOutput, WritePipeAtDrawsTheFormPromptByteForByte) {
  // Column 19 plus width 64 would reach column 82, so only 62 cells show: the 44 characters and 18
  // spaces. The trailing "\x1b[1;1H" puts the cursor back where it was.
  out.WritePipeAt(19, 23, 7, 64,
                  "Press |08[|15F2|08] |07to begin install or |08[|15ESC|08] |07to Quit");
  const std::string dark = "\x1b[1;30m";
  const std::string white = "\x1b[0;1m";
  const std::string whiteToDark = "\x1b[0;1;30m";
  const std::string grey = "\x1b[0m";
  EXPECT_EQ(Show(), (Packets{"\x1b[23;19H", "Press " + dark + "[" + white + "F2" + whiteToDark +
                                                "] " + grey + "to begin install or " + dark + "[" +
                                                white + "ESC" + whiteToDark + "] " + grey +
                                                "to Quit" + std::string(18, ' ') + "\x1b[1;1H"}));
  EXPECT_EQ(screen.Text(19, 23, 62),
            "Press [F2] to begin install or [ESC] to Quit" + std::string(18, ' '));
  // Expected colours cell by cell: "Press " grey, "[F2] " as 8, 15, 15, 8, 8 (the space after "]"
  // comes before "|07"), 20 grey, "[ESC] " likewise, then "to Quit" and 18 spaces grey, 62 in all.
  Attrs attrs(6, 7);
  for (std::uint8_t a : {8, 15, 15, 8, 8}) attrs.push_back(a);
  attrs.insert(attrs.end(), 20, 7);
  for (std::uint8_t a : {8, 15, 15, 15, 8, 8}) attrs.push_back(a);
  attrs.insert(attrs.end(), 7 + 18, 7);
  EXPECT_EQ(screen.Attrs(19, 23, 62), attrs);
  EXPECT_EQ(out.CursorX(), 1);
  EXPECT_EQ(out.CursorY(), 1);
}

TEST_F(TextOutput, PipeColourCodes) {
  struct Case {
    std::string text;
    std::string shown;  // the first cells of row 1 afterwards; the rest of the row is "#"
    Attrs attrs;
  };
  const std::uint8_t y = 0x0E;  // the starting attribute: yellow on black
  // Codes 0 to 15 set the foreground and keep the background; 16 to 31 put the code less 16 in the
  // top four bits and keep the foreground. So "|24" gives 0x8E, and "|31" then "|03" give 0xFE and
  // 0xF3.
  const Case cases[] = {
      {"|07ab", "ab", {7, 7}},
      {"|7xab", "|7xab", {y, y, y, y, y}},
      {"|00a", "a", {0}},
      {"|0xa", "|0xa", {y, y, y, y}},
      {"|32a", "|32a", {y, y, y, y}},
      {"|$1a", "|$1a", {y, y, y, y}},
      {"|&7a", "|&7a", {y, y, y, y}},
      {"|x1a", "a", {1}},  // a hexadecimal number is a number
      {"|24a|16b", "ab", {0x8E, 0x0E}},
      {"|20a|31b|03c", "abc", {0x4E, 0xFE, 0xF3}},
      {"a|5", "a  ", {y, 5, 5}},  // a final code with one digit left
      {"a|", "a| ", {y, y, y}},
      {"a|0", "a|0", {y, y, y}},
  };
  for (const Case& c : cases) {
    // Refills row 1 with "#" so no case's leftovers show in the next.
    out.WriteAt(1, 1, 7, std::string(80, '#'));
    out.WritePipeAt(1, 1, y, static_cast<int>(c.shown.size()), c.text);
    Show();
    EXPECT_EQ(screen.Text(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + "#") << c.text;
    EXPECT_EQ(screen.Attrs(1, 1, static_cast<int>(c.attrs.size())), c.attrs) << c.text;
    EXPECT_EQ(out.TextAttr(), 7) << c.text;
  }
}

TEST_F(TextOutput, WritePipeAtCutsAtItsWidthTheEdgeAnd255Bytes) {
  out.MoveCursor(5, 5);
  out.SetTextAttr(0x1F);
  out.WriteAt(1, 2, 7, std::string(80, '#'));
  Show();

  out.WritePipeAt(2, 2, 7, 3, "abcdef");
  Show();
  EXPECT_EQ(screen.Text(1, 2, 5), "#abc#");

  out.WritePipeAt(76, 2, 7, 10, "|12abcdefgh");
  Show();
  EXPECT_EQ(screen.Text(76, 2, 5), "abcde");
  EXPECT_EQ(screen.Text(1, 3, 2), "  ") << "nothing wraps into the next row";

  // 80 codes take 240 bytes, so only 15 letters remain of the text.
  std::string coded;
  for (int i = 0; i < 80; ++i) coded += "|01";
  out.WritePipeAt(1, 4, 7, 30, coded + "abcdefghijklmnopqrstuvwxyz");
  Show();
  // The 15 letters plus 15 fill spaces make the width of 30; the 31st cell lies outside it and
  // stays blank.
  EXPECT_EQ(screen.Text(1, 4, 31), "abcdefghijklmno" + std::string(16, ' '));
  EXPECT_EQ(screen.Attr(30, 4), 1) << "the fill takes the last code's colour";

  EXPECT_EQ(out.TextAttr(), 0x1F);
  EXPECT_EQ(out.CursorX(), 5);
  EXPECT_EQ(out.CursorY(), 5);
  EXPECT_EQ(screen.CursorX(), 5);
  EXPECT_EQ(screen.CursorY(), 5);
}

TEST_F(TextOutput, WriteAtWritesBytesAsTheyAreAndCutsAtTheEdge) {
  out.MoveCursor(10, 10);
  out.SetTextAttr(0x1F);
  out.Flush();
  Show();
  out.WriteAt(78, 2, 0x0C, "abcdef");
  // 0x1F to 0x0C is reset, bold, red foreground; the way back needs reset, bold and a blue
  // background. The cursor then returns to (10,10), and "def" past column 80 is dropped.
  EXPECT_EQ(Show(), (Packets{"\x1b[2;78H", "\x1b[0;1;31mabc\x1b[0;1;44m\x1b[10;10H"}));
  EXPECT_EQ(screen.Text(78, 2, 3), "abc");
  EXPECT_EQ(screen.Attrs(78, 2, 3), (Attrs{0x0C, 0x0C, 0x0C}));
  EXPECT_EQ(screen.Text(1, 3, 3), "   ");
  EXPECT_EQ(out.TextAttr(), 0x1F);
  EXPECT_EQ(out.CursorX(), 10);
  EXPECT_EQ(out.CursorY(), 10);

  out.WriteAt(1, 1, 7, "a|07b");
  Show();
  EXPECT_EQ(screen.Text(1, 1, 5), "a|07b") << "no colour codes in WriteAt";

  // Positions off the screen send nothing.
  out.WriteAt(81, 1, 7, "x");
  out.WriteAt(0, 1, 7, "x");
  out.WriteAt(1, 26, 7, "x");
  out.WritePipeAt(81, 1, 7, 5, "x");
  out.WritePipeAt(1, 0, 7, 5, "x");
  EXPECT_EQ(Show(), Packets{});
}

}  // namespace
}  // namespace tavrix
