#include "console/output.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "testkit/screen.h"
#include "testkit/terminal_fds.h"

namespace tavrix {
namespace {

using screentest::PacketPipe;
using screentest::Pty;
using screentest::Screen;
using Packets = std::vector<std::string>;

std::string Esc(const std::string& rest) {
  return "\x1b" + rest;
}

// An output object on a packet pipe: every write call of the object is one packet, so tests see
// both the bytes and where the object flushed. A packet pipe is no terminal: 80 x 25.
class PacketOutput : public ::testing::Test {
 protected:
  PacketOutput() : out(true, pipe.writer.get()) { pipe.Packets(); }

  PacketPipe pipe = PacketPipe::Open();
  TOutput out;
};

TEST_F(PacketOutput, CreationClearsTheScreenInOneWrite) {
  PacketPipe fresh = PacketPipe::Open();
  {
    TOutput created(true, fresh.writer.get());
    EXPECT_EQ(fresh.Packets(), Packets{Esc("[1;1H") + Esc("[2J") + Esc("[1;1H")});
    EXPECT_EQ(created.TextAttr(), 7);
    EXPECT_EQ(created.CursorX(), 1);
    EXPECT_EQ(created.CursorY(), 1);
  }
}

TEST_F(PacketOutput, ColourSequencesSendOnlyWhatChanges) {
  struct Case {
    std::uint8_t from, to;
    std::string params;
  };
  const Case cases[] = {
      {7, 15, "1"},
      {15, 7, "0"},
      {7, 31, "1;44"},
      {31, 30, "0;1;33;44"},
      {7, 8, "1;30"},
      {7, 135, "0;5"},
      {7, 0, "30"},
      {7, 0x70, "30;47"},
      {0x87, 0x81, "34"},
      {0x1F, 0x17, "0;44"},
      {0x08, 0x88, "0;1;5;30"},
  };
  for (const Case& c : cases) {
    out.SetTextAttr(c.from);
    out.Flush();
    pipe.Packets();
    out.SetTextAttr(c.to);
    EXPECT_EQ(pipe.Packets(), Packets{}) << "SetTextAttr does not flush";
    out.Flush();
    EXPECT_EQ(pipe.Packets(), Packets{Esc("[" + c.params + "m")})
        << int(c.from) << " to " << int(c.to);
    EXPECT_EQ(out.TextAttr(), c.to);
  }
  out.SetTextAttr(0x4E);
  out.Flush();
  pipe.Packets();
  out.SetTextAttr(0x4E);
  out.Flush();
  EXPECT_EQ(pipe.Packets(), Packets{}) << "the attribute in effect sends nothing";
}

// Every change of attribute, from each of the 256 to each of the 256, must leave a terminal
// showing exactly the new colours, bold and blink.
TEST(OutputColours, EveryChangeShowsTheNewAttributeOnATerminal) {
  PacketPipe pipe = PacketPipe::Open();
  TOutput out(true, pipe.writer.get());
  Screen screen(80, 25);
  for (const std::string& p : pipe.Packets()) screen.Feed(p);
  int wrong = 0;
  for (int from = 0; from < 256 && wrong < 10; ++from) {
    for (int to = 0; to < 256 && wrong < 10; ++to) {
      out.MoveCursor(1, 1);
      out.SetTextAttr(static_cast<std::uint8_t>(from));
      out.BufferChar('x');
      out.SetTextAttr(static_cast<std::uint8_t>(to));
      out.BufferChar('y');
      out.Flush();
      for (const std::string& p : pipe.Packets()) screen.Feed(p);
      if (screen.Attr(1, 1) != from || screen.Attr(2, 1) != to) {
        ++wrong;
        ADD_FAILURE() << "from " << from << " to " << to << " shows " << int(screen.Attr(1, 1))
                      << " then " << int(screen.Attr(2, 1));
      }
    }
  }
}

TEST_F(PacketOutput, LineFeedOnTheBottomRowScrollsInGreyAndKeepsTheColour) {
  out.MoveCursor(1, 25);
  out.SetTextAttr(31);
  out.Flush();
  pipe.Packets();
  out.WriteChar(10);
  EXPECT_EQ(pipe.Packets(), Packets{Esc("[0m") + "\n" + Esc("[1;44m") + Esc("[25;1H")});
  EXPECT_EQ(out.CursorY(), 25);
  EXPECT_EQ(out.TextAttr(), 31);

  out.MoveCursor(5, 3);
  pipe.Packets();
  out.WriteChar(10);
  EXPECT_EQ(pipe.Packets(), (Packets{"\n" + Esc("[4;1H")})) << "above the bottom: no colour change";
  EXPECT_EQ(out.CursorX(), 1);
  EXPECT_EQ(out.CursorY(), 4);
}

TEST_F(PacketOutput, WriteCharTracksTheCursorAndFlushesOnlyWhenTheScreenScrolls) {
  out.MoveCursor(80, 5);
  pipe.Packets();
  out.WriteChar('a');
  EXPECT_EQ(pipe.Packets(), Packets{}) << "a wrap above the bottom waits in the buffer";
  EXPECT_EQ(out.CursorX(), 1);
  EXPECT_EQ(out.CursorY(), 6);

  out.MoveCursor(80, 25);
  out.WriteChar('z');
  EXPECT_EQ(pipe.Packets(), (Packets{"a" + Esc("[25;80H"), "z"}))
      << "the terminal's own wrap moves it: no escape sequence for the last cell";
  EXPECT_EQ(out.CursorX(), 1);
  EXPECT_EQ(out.CursorY(), 25);

  out.MoveCursor(1, 3);
  out.WriteChar(8);
  out.WriteChar('q');
  out.WriteChar(13);
  out.Flush();
  EXPECT_EQ(pipe.Packets(), (Packets{Esc("[3;1H"), "\bq\r"}))
      << "backspace in column 1 is still sent";
  EXPECT_EQ(out.CursorX(), 1);
  out.WriteChar('q');
  out.WriteChar(8);
  EXPECT_EQ(out.CursorX(), 1);
}

TEST_F(PacketOutput, CharactersGoOutAsTheyAreOrAsUtf8) {
  out.BufferChar(65);
  out.BufferChar(130);
  out.BufferChar(219);
  out.Flush();
  out.SetCharset(Charset::kUtf8);
  out.BufferChar(65);
  out.BufferChar(130);
  out.BufferChar(219);
  out.Flush();
  EXPECT_EQ(pipe.Packets(), (Packets{"A\x82\xdb", "A\xc3\xa9\xe2\x96\x88"}));
}

TEST_F(PacketOutput, TheBufferIsWrittenWhenItHolds8192Bytes) {
  out.BufferText(std::string(8200, 'a'));
  EXPECT_EQ(pipe.Packets(), Packets{std::string(8192, 'a')});
  out.Flush();
  EXPECT_EQ(pipe.Packets(), Packets{std::string(8, 'a')});

  // A character's UTF-8 bytes may be split between two writes.
  out.SetCharset(Charset::kUtf8);
  out.BufferText(std::string(8190, 'b'));
  out.BufferChar(219);
  out.Flush();
  EXPECT_EQ(pipe.Packets(), (Packets{std::string(8190, 'b') + "\xe2\x96", "\x88"}));
}

TEST_F(PacketOutput, CursorMovesAreClampedAndEachIsOneWrite) {
  struct Case {
    int x, y;
    bool place;
    std::string sent;
  };
  const Case cases[] = {
      {10, 5, false, "[5;10H"},        {0, 0, false, "[1;1H"},  {81, 26, false, "[25;80H"},
      {65535, 65535, true, "[25;80H"}, {3, 25, true, "[25;3H"},
  };
  for (const Case& c : cases) {
    if (c.place) {
      out.PlaceCursor(c.x, c.y);
    } else {
      out.MoveCursor(c.x, c.y);
    }
    EXPECT_EQ(pipe.Packets(), Packets{Esc(c.sent)}) << c.x << "," << c.y;
  }
  EXPECT_EQ(out.CursorX(), 3);
  EXPECT_EQ(out.CursorY(), 25);

  // Inside a smaller scroll region MoveCursor stays in it and PlaceCursor does not.
  out.SetScrollRegion(3, 10, false);
  EXPECT_EQ(pipe.Packets(), (Packets{Esc("[3;10r"), Esc("[10;3H")}))
      << "a cursor below the new region is moved into it";
  out.MoveCursor(1, 20);
  out.PlaceCursor(1, 20);
  EXPECT_EQ(pipe.Packets(), (Packets{Esc("[10;1H"), Esc("[20;1H")}));
  out.SetScrollRegion(4, 12, true);
  EXPECT_EQ(pipe.Packets(), (Packets{Esc("[4;12r"), Esc("[4;1H")}));
}

TEST_F(PacketOutput, ClearScreenBlanksTheWholeScreenOrTheRegionRowByRow) {
  out.MoveCursor(7, 7);
  pipe.Packets();
  out.ClearScreen();
  EXPECT_EQ(pipe.Packets(), Packets{Esc("[1;1H") + Esc("[2J") + Esc("[1;1H")});

  out.SetScrollRegion(23, 25, false);
  pipe.Packets();
  out.ClearScreen();
  EXPECT_EQ(pipe.Packets(), Packets{Esc("[23;1H") + Esc("[K") + Esc("[24;1H") + Esc("[K") +
                                    Esc("[25;1H") + Esc("[K") + Esc("[1;1H") + Esc("[23;1H")});
  EXPECT_EQ(out.CursorY(), 23);
}

TEST(OutputDestroy, GivesTheWholeTerminalBackAndEndsBelowThePicture) {
  PacketPipe pipe = PacketPipe::Open();
  {
    TOutput out(true, pipe.writer.get());
    pipe.Packets();
  }
  EXPECT_EQ(pipe.Packets(), (Packets{"\r\n" + Esc("[2;1H"), Esc("[r"), Esc("[2;1H")}));
}

// Leaving resets the scroll region to the whole terminal, whatever its size now, asks for no
// size, and puts the cursor on the terminal row below the picture's last line.
TEST(OutputDestroy, EndsBelowThePictureOnEverySize) {
  struct Case {
    int cols, rows;
    int startRow;  // the picture row the screen leaves the cursor on
    std::string lastMove;
  };
  const Case cases[] = {
      {80, 25, 25, "\x1b[25;1H"},  // the bottom line feed scrolls; row 25 stays
      {80, 24, 4, "\x1b[5;1H"},
      {80, 24, 25, "\x1b[24;1H"},
      {100, 40, 10, "\x1b[18;11H"},  // the picture's origin is column 11, row 8
  };
  for (const Case& c : cases) {
    Pty pty = Pty::Open(c.cols, c.rows);
    {
      TOutput out(true, pty.slave.get());
      out.MoveCursor(1, c.startRow);
      pty.Drain();
    }
    const std::string sent = pty.Drain();
    const std::string tail = "\x1b[r" + c.lastMove;
    ASSERT_GE(sent.size(), tail.size());
    EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail) << c.cols << "x" << c.rows;
    EXPECT_EQ(sent.find(std::to_string(c.cols) + "t"), std::string::npos)
        << "no request for a window size";
  }
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(OutputTerminalMode, RawWhileTheObjectLivesAndGivenBackAfterwards) {
  Pty pty = Pty::Open(80, 25);
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave.get(), &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    TOutput out(true, pty.slave.get());
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.slave.get(), &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    EXPECT_EQ(pty.Drain(), "\x1b[1;1H\x1b[2J\x1b[1;1H");
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave.get(), &after), 0);
  EXPECT_TRUE(SameMode(before, after));
}

TEST(OutputTerminalMode, AnInactiveObjectKeepsItsBooksButSendsNothing) {
  Pty pty = Pty::Open(80, 25);
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave.get(), &before), 0);
  {
    TOutput out(false, pty.slave.get());
    termios during{};
    ASSERT_EQ(::tcgetattr(pty.slave.get(), &during), 0);
    EXPECT_TRUE(SameMode(before, during));
    out.SetTextAttr(31);
    out.WriteText("hello");
    out.WriteAt(10, 10, 14, "x");
    EXPECT_EQ(out.CursorX(), 6);
    EXPECT_EQ(out.TextAttr(), 31);
    TOutput::RestoreTerminalFromSignal();
  }
  EXPECT_EQ(pty.Drain(), "");
}

// The picture is 80 x 25 on every terminal: in place on a terminal of that size, centred on a
// larger one, without row 24 on one of 24 rows; below 80 x 24 only a notice shows.
TEST(OutputPicture, PlacedOnTheTerminal) {
  struct Case {
    int cols, rows;  // reported by the terminal
    int originX, originY, hiddenRow;
    bool tooSmall;
  };
  const Case cases[] = {
      {80, 25, 1, 1, 0, false}, {0, 0, 1, 1, 0, false},     {80, 24, 1, 1, 24, false},
      {81, 26, 1, 1, 0, false}, {100, 30, 11, 3, 0, false}, {200, 70, 61, 23, 0, false},
      {79, 40, 1, 1, 0, true},  {120, 23, 1, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    Pty pty = Pty::Open(c.cols, c.rows);
    TOutput out(true, pty.slave.get());
    EXPECT_EQ(out.ScreenWidth(), 80);
    EXPECT_EQ(out.ScreenHeight(), 25);
    EXPECT_EQ(out.RegionBottom(), 25);
    EXPECT_EQ(out.OriginX(), c.originX);
    EXPECT_EQ(out.OriginY(), c.originY);
    EXPECT_EQ(out.HiddenRow(), c.hiddenRow);
    EXPECT_EQ(out.TooSmall(), c.tooSmall);
    const std::string sent = pty.Drain();
    if (c.tooSmall) {
      EXPECT_NE(sent.find("Please enlarge the window to at least 80x24"), std::string::npos);
    } else {
      // The whole terminal is cleared and the cursor goes to the picture's first cell.
      EXPECT_EQ(sent, "\x1b[1;1H\x1b[2J\x1b[" + std::to_string(c.originY) + ";" +
                          std::to_string(c.originX) + "H");
    }
  }
}

// Draws with every kind of output: text at places, colour codes, a text that wraps, line feeds
// that scroll the whole picture and a region of it, a cleared region and the image renderer.
void DrawSample(TOutput& out) {
  out.WriteAt(1, 1, 31, "top left" + std::string(72, '-'));
  out.WritePipeAt(5, 12, 7, 30, "|15white |08[|14yellow|08]");
  out.WriteAt(1, 23, 11, "row 23");
  out.WriteAt(1, 24, 12, "row 24, which a terminal of 24 rows leaves out");
  out.WriteAt(1, 25, 8, std::string(79, '\xC4'));
  out.MoveCursor(75, 20);
  out.SetTextAttr(10);
  out.WriteText("wrapping text\r\nnext");
  out.MoveCursor(78, 25);
  out.WriteText("abcdef\n\nlast");  // wraps on the bottom row and scrolls three times
  out.SetTextAttr(7);
  out.SetScrollRegion(5, 8, false);
  out.MoveCursor(1, 8);
  out.WriteText("in the region\nscrolled");
  out.SetScrollRegion(15, 16, false);
  out.SetTextAttr(30);
  out.ClearScreen();
  out.SetTextAttr(7);
  out.SetScrollRegion(1, 25, false);
  const std::uint8_t image[] = {14, 26, 3, '#', 24, 9, 'i', 'm', 'g'};
  out.DrawCrunchedImage(image, 80, 1, 1);
  out.MoveCursor(33, 17);
}

// The picture as the terminal shows it, in picture coordinates, cell by cell.
std::string PictureCells(const Screen& screen, int skipRow) {
  std::string cells;
  for (int row = 1; row <= 25; ++row) {
    if (row == skipRow) continue;
    cells += screen.Text(row) + "\n";
    for (std::uint8_t attr : screen.Attrs(1, row, 80)) cells += std::to_string(attr) + " ";
    cells += "\n";
  }
  return cells + "cursor " + std::to_string(screen.CursorX()) + "," +
         std::to_string(screen.CursorY());
}

// Every terminal cell outside the picture is blank.
bool BlankAround(const Screen& screen, int originX, int originY) {
  for (int row = 1; row <= screen.Rows(); ++row) {
    for (int col = 1; col <= screen.Cols(); ++col) {
      const bool inside = col >= originX && col < originX + 80 && row >= originY &&
                          row < originY + std::min(25, screen.Rows());
      if (!inside && screen.CodePoint(col, row) != 32) return false;
    }
  }
  return true;
}

// The same drawing shows the same picture cells at every size; row 24 only where it fits.
TEST(OutputPicture, SameCellsOnEverySize) {
  Pty reference = Pty::Open(80, 25);
  Screen expected(80, 25);
  {
    TOutput out(true, reference.slave.get());
    DrawSample(out);
    expected.Feed(reference.Drain());
  }
  ASSERT_EQ(expected.Text(1, 21, 6), "row 24") << "scrolled up from the row a terminal of 24 "
                                                  "rows leaves out";
  for (const auto& [cols, rows] : {std::pair{80, 24}, std::pair{100, 30}, std::pair{200, 70}}) {
    SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
    Pty pty = Pty::Open(cols, rows);
    Screen screen(cols, rows);
    TOutput out(true, pty.slave.get());
    DrawSample(out);
    screen.Feed(pty.Drain());
    EXPECT_TRUE(BlankAround(screen, out.OriginX(), out.OriginY())) << screen.Dump();
    screen.UsePictureCoordinates();
    const int skip = rows == 24 ? 24 : 0;
    EXPECT_EQ(PictureCells(screen, skip), PictureCells(expected, skip)) << screen.Dump();
  }
}

extern "C" void RestoreOnSignal(int) {
  TOutput::RestoreTerminalFromSignal();
}

// Tells the output object that its terminal now has another size, as the window does.
void ResizeTo(const Pty& pty, int cols, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  ASSERT_EQ(::ioctl(pty.master.get(), TIOCSWINSZ, &size), 0);
  ASSERT_EQ(::raise(SIGWINCH), 0);
}

// After a change of size the next operation paints the whole picture at the new size, the
// same as a drawing made at that size from the start. Below 80 x 24 only the notice shows,
// and what is drawn meanwhile shows once the window is large enough again.
TEST(OutputPicture, RepaintedAfterAChangeOfSize) {
  Pty fresh = Pty::Open(100, 30);
  Screen expected(100, 30);
  {
    TOutput out(true, fresh.slave.get());
    DrawSample(out);
    out.WriteAt(40, 3, 13, "drawn later");
    expected.Feed(fresh.Drain());
  }

  Pty pty = Pty::Open(80, 25);
  Screen screen(80, 25);
  TOutput out(true, pty.slave.get());
  ASSERT_GE(out.ResizeWakeFd(), 0);
  DrawSample(out);
  screen.Feed(pty.Drain());

  ResizeTo(pty, 60, 20);
  screen.Resize(60, 20);
  pollfd wake{out.ResizeWakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&wake, 1, 0), 1) << "a wait for keys wakes up";
  out.CheckWindow();
  EXPECT_TRUE(out.TooSmall());
  out.WriteAt(40, 3, 13, "drawn later");
  screen.Feed(pty.Drain());
  EXPECT_EQ(screen.Dump(),
            "Please enlarge the window to at least 80x24 (it is 60x20)\n" + std::string(19, '\n'));

  ResizeTo(pty, 100, 30);
  screen.Resize(100, 30);
  out.CheckWindow();
  EXPECT_FALSE(out.TooSmall());
  EXPECT_EQ(::poll(&wake, 1, 0), 0) << "the change was taken";
  screen.Feed(pty.Drain());
  EXPECT_EQ(screen.Snapshot(), expected.Snapshot()) << screen.Dump();

  // A signal now gives the terminal back below its present last row.
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = RestoreOnSignal;
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  ::raise(SIGUSR1);
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(pty.Drain(), "\x1b[0m\x1b[r\x1b[30;1H\r\n");
}

// Answer 3 of the code-page question: no byte above 127 leaves, whatever the screens draw.
TEST_F(PacketOutput, AsciiModeSendsNoByteAbove127) {
  out.SetCharset(Charset::kAscii);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  out.WriteAt(1, 1, 7, all.substr(32, 80));
  out.WriteAt(1, 2, 7, all.substr(112, 80));
  out.WriteAt(1, 3, 7, all.substr(192));
  out.WriteTypedAt(1, 4, 7, "a\xC3\xA9", 10);
  std::string sent;
  for (const std::string& p : pipe.Packets()) sent += p;
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](char c) { return c & 0x80; }), 0);
  EXPECT_NE(sent.find("a??"), std::string::npos);
}

// Typed text: a complete UTF-8 character is one cell and goes out as typed; anything else from
// 128 up shows as "?" in UTF-8 mode, and as its own byte in code page 437.
TEST(OutputTypedText, OneCellPerCharacter) {
  const std::string typed =
      "a\xC3\xA9"
      "b\xE2\x96"
      "c\xFF\xE2\x96\x88";
  Pty pty = Pty::Open(80, 25);
  Screen screen(80, 25, Screen::Charset::kUtf8);
  TOutput out(true, pty.slave.get());
  out.SetCharset(Charset::kUtf8);
  out.MoveCursor(20, 9);
  out.WriteTypedAt(3, 2, 31, typed, 80);
  out.WriteTypedAt(3, 3, 31, typed, 3);
  screen.Feed(pty.Drain());
  const std::vector<std::uint32_t> shown = {'a', 0xE9, 'b', '?', 'c', '?', 0x2588, ' '};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(screen.CodePoint(3 + static_cast<int>(i), 2), shown[i]) << i;
  }
  EXPECT_EQ(screen.Attrs(3, 2, 7), std::vector<std::uint8_t>(7, 31));
  EXPECT_EQ(screen.Text(3, 3, 4),
            "a\x82"
            "b ")
      << "three cells";
  EXPECT_EQ(out.CursorX(), 20);
  EXPECT_EQ(screen.CursorX(), 20);
  EXPECT_EQ(screen.CursorY(), 9);

  PacketPipe pipe = PacketPipe::Open();
  TOutput cp437(true, pipe.writer.get());
  pipe.Packets();
  cp437.WriteTypedAt(1, 1, 7, "\xC3\xA9", 10);
  EXPECT_EQ(pipe.Packets(), (Packets{Esc("[1;1H"), "\xC3\xA9" + Esc("[1;1H")}));
}

TEST(OutputTerminalMode, ASignalHandlerGivesTheTerminalBack) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = RestoreOnSignal;
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  Pty pty = Pty::Open(80, 24);
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave.get(), &before), 0);
  {
    TOutput out(true, pty.slave.get());
    pty.Drain();
    ::raise(SIGUSR1);
    termios restored{};
    ASSERT_EQ(::tcgetattr(pty.slave.get(), &restored), 0);
    EXPECT_TRUE(SameMode(before, restored));
    EXPECT_EQ(pty.Drain(), "\x1b[0m\x1b[r\x1b[24;1H\r\n");
    ::raise(SIGUSR1);
    EXPECT_EQ(pty.Drain(), "") << "a second signal finds nothing left to do";
  }
  pty.Drain();
  { TOutput out(true, pty.slave.get()); }
  pty.Drain();
  ::raise(SIGUSR1);
  EXPECT_EQ(pty.Drain(), "") << "no restore once the object is gone";
  ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace tavrix
