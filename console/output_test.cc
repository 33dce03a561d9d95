#include "console/output.h"

#include <gtest/gtest.h>
#include <termios.h>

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
  out.UseUTF8 = true;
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
  out.UseUTF8 = true;
  out.BufferText(std::string(8190, 'b'));
  out.BufferChar(219);
  out.Flush();
  EXPECT_EQ(pipe.Packets(), (Packets{std::string(8190, 'b') + "\xe2\x96", "\x88"}));
}

TEST_F(PacketOutput, CursorMovesAreClampedAndEachIsOneWrite) {
  struct Case {
    std::uint16_t x, y;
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
  out.SetWindow(1, 3, 80, 10, false);
  EXPECT_EQ(pipe.Packets(), (Packets{Esc("[3;10r"), Esc("[10;3H")}))
      << "a cursor below the new region is moved into it";
  out.MoveCursor(1, 20);
  out.PlaceCursor(1, 20);
  EXPECT_EQ(pipe.Packets(), (Packets{Esc("[10;1H"), Esc("[20;1H")}));
  out.SetWindow(1, 4, 80, 12, true);
  EXPECT_EQ(pipe.Packets(), (Packets{Esc("[4;12r"), Esc("[4;1H")}));
}

TEST_F(PacketOutput, ClearScreenBlanksTheWholeScreenOrTheRegionRowByRow) {
  out.MoveCursor(7, 7);
  pipe.Packets();
  out.ClearScreen();
  EXPECT_EQ(pipe.Packets(), Packets{Esc("[1;1H") + Esc("[2J") + Esc("[1;1H")});

  out.SetWindow(1, 23, 80, 25, false);
  pipe.Packets();
  out.ClearScreen();
  EXPECT_EQ(pipe.Packets(), Packets{Esc("[23;1H") + Esc("[K") + Esc("[24;1H") + Esc("[K") +
                                    Esc("[25;1H") + Esc("[K") + Esc("[1;1H") + Esc("[23;1H")});
  EXPECT_EQ(out.CursorY(), 23);
}

TEST(OutputDestroy, GivesTheRowsBackAndEndsBelowThePicture) {
  PacketPipe pipe = PacketPipe::Open();
  {
    TOutput out(true, pipe.writer.get());
    pipe.Packets();
  }
  EXPECT_EQ(pipe.Packets(),
            (Packets{"\r\n" + Esc("[2;1H"), Esc("[8;25;80t"), Esc("[1;25r"), Esc("[2;1H")}));
}

// The last cursor move of the destruction is row + rows - 25 as a 16-bit number, clamped.
TEST(OutputDestroy, LastMoveOnTerminalsOfOtherHeights) {
  struct Case {
    int rows;
    std::uint16_t startRow;  // the row the screen leaves the cursor on
    std::string lastMove;
  };
  const Case cases[] = {
      {25, 25, "\x1b[25;1H"},  // the bottom line feed scrolls; row 25 stays
      {20, 4, "\x1b[1;1H"},    // 5 + 20 - 25 = 0
      {20, 1, "\x1b[20;1H"},   // 2 + 20 - 25 wraps round to 65533
      {60, 10, "\x1b[46;1H"},
  };
  for (const Case& c : cases) {
    Pty pty = Pty::Open(80, c.rows);
    {
      TOutput out(true, pty.slave.get());
      out.MoveCursor(1, c.startRow);
      pty.Drain();
    }
    const std::string sent = pty.Drain();
    const std::string tail = "\x1b[8;" + std::to_string(c.rows) + ";80t\x1b[1;" +
                             std::to_string(c.rows) + "r" + c.lastMove;
    ASSERT_GE(sent.size(), tail.size());
    EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail) << c.rows << " rows";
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

TEST(OutputWindowSize, TheScreenInUseStaysWithinTheLimits) {
  struct Case {
    int cols, rows;     // reported by the terminal
    int width, height;  // used
  };
  const Case cases[] = {
      {80, 25, 80, 25}, {0, 0, 80, 25},     {200, 70, 160, 60},
      {40, 10, 40, 10}, {160, 60, 160, 60}, {0, 30, 80, 30},
  };
  for (const Case& c : cases) {
    Pty pty = Pty::Open(c.cols, c.rows);
    TOutput out(true, pty.slave.get());
    EXPECT_EQ(out.ScreenWidth(), c.width) << c.cols << "x" << c.rows;
    EXPECT_EQ(out.ScreenHeight(), c.height) << c.cols << "x" << c.rows;
    EXPECT_EQ(out.TermCols(), c.width);
    EXPECT_EQ(out.TermRows(), c.height);
    EXPECT_EQ(out.WindowBottom(), c.height);
    if (c.cols <= 160 && c.rows <= 60) {
      EXPECT_EQ(pty.Drain(), "\x1b[1;1H\x1b[2J\x1b[1;1H") << c.cols << "x" << c.rows;
    }
  }
}

// A terminal larger than 160 x 60 is used in its top-left corner: clearing, wrapping and
// scrolling keep to it, and nothing is written in the columns and rows beyond.
TEST(OutputWindowSize, NothingIsWrittenOutsideTheScreenInUse) {
  Pty pty = Pty::Open(200, 70);
  Screen screen(200, 70);
  for (int row = 1; row <= 70; ++row) {
    screen.Feed("\x1b[" + std::to_string(row) + ";1H" + std::string(200, '.'));
  }
  TOutput out(true, pty.slave.get());
  std::string creation = "\x1b[1;60r";
  for (int row = 1; row <= 60; ++row) creation += "\x1b[" + std::to_string(row) + ";1H\x1b[160X";
  creation += "\x1b[1;1H\x1b[1;1H";
  const std::string sent = pty.Drain();
  EXPECT_EQ(sent, creation) << "the rows below take no part in scrolling";
  screen.Feed(sent);
  for (int row = 1; row <= 70; ++row) {
    const int from = row <= 60 ? 161 : 1;
    ASSERT_EQ(screen.Text(from, row, 201 - from), std::string(201 - from, '.')) << "row " << row;
    if (row <= 60) {
      ASSERT_EQ(screen.Text(1, row, 160), std::string(160, ' '));
    }
  }

  out.WriteText(std::string(165, 'a'));
  EXPECT_EQ(out.CursorX(), 6);
  EXPECT_EQ(out.CursorY(), 2);
  screen.Feed(pty.Drain());
  EXPECT_EQ(screen.Text(1, 1, 160), std::string(160, 'a'));
  EXPECT_EQ(screen.Text(1, 2, 6), "aaaaa ");
  out.MoveCursor(1, 59);
  out.WriteText("top");
  out.MoveCursor(1, 60);
  out.WriteText(std::string(160, 'b') + "c");
  out.WriteText(std::string(1, '\n') + "d");
  screen.Feed(pty.Drain());
  EXPECT_EQ(screen.Text(1, 57, 3), "top") << "two scrolls within rows 1 to 60";
  EXPECT_EQ(screen.Text(1, 58, 160), std::string(160, 'b'));
  EXPECT_EQ(screen.Text(1, 59, 2), "c ");
  EXPECT_EQ(screen.Text(1, 60, 2), "d ");
  EXPECT_EQ(screen.CursorX(), 2);
  EXPECT_EQ(screen.CursorY(), 60);
  // Scrolling moves whole lines, so the columns beyond keep their dots or turn blank, but no
  // character of the screen's is written there, and the rows below never move.
  for (int row = 1; row <= 70; ++row) {
    const int from = row <= 60 ? 161 : 1;
    const std::string outside = screen.Text(from, row, 201 - from);
    if (row > 60) {
      EXPECT_EQ(outside, std::string(200, '.')) << "row " << row;
    } else {
      EXPECT_EQ(outside.find_first_not_of(". "), std::string::npos) << "row " << row;
    }
  }
}

extern "C" void RestoreOnSignal(int) {
  TOutput::RestoreTerminalFromSignal();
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
