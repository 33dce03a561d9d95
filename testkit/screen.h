// A terminal emulator for screen tests: bytes that the installer sends are fed into it, and the
// test reads back what a person would see, cell by cell, with the colours as PC attribute bytes.
//
// With the output object on a pseudo-terminal (testing/terminal_fds.h):
//   Pty pty = Pty::Open(80, 25);
//   Screen screen(80, 25);
//   TOutput out(true, pty.slave.get());
//   out.WriteAt(10, 3, 31, "hello");
//   screen.Feed(pty.Drain());
//   EXPECT_EQ(screen.Text(10, 3, 5), "hello");
//   EXPECT_EQ(screen.Attr(10, 3), 31);
// With the installer running as a process on the pty's slave, wait for a state instead:
//   ASSERT_TRUE(screen.FeedUntil(pty.master.get(), [](const Screen& s) {
//     return s.Text(1, 13, 80).find("Installation") != std::string::npos;
//   })) << screen.Dump();
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tavrix::screentest {

class Screen {
 public:
  // How the terminal reads bytes from 128 up: as code page 437 characters (a terminal that
  // shows the installer's 8-bit screens) or as UTF-8.
  enum class Charset { kCp437, kUtf8 };

  Screen(int cols, int rows, Charset charset = Charset::kCp437);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The terminal's size; in picture coordinates the picture's, 80 x 25.
  int Cols() const { return picture_ ? 80 : cols_; }
  int Rows() const { return picture_ ? 25 : rows_; }

  // From now on positions are those of the installer's 80 x 25 picture wherever the terminal
  // shows it: centred on a larger terminal, and without picture row 24 on a terminal of 24 rows
  // (that row reads as blanks in attribute 0). On a terminal of 80 x 25 nothing changes. Dump
  // still shows the whole terminal.
  void UsePictureCoordinates() { picture_ = true; }
  // The terminal window takes a new size (its content as the emulator keeps it).
  void Resize(int cols, int rows);

  void Feed(std::string_view bytes);
  // Reads what arrives on `fd` and feeds it until `done` holds (true) or `timeoutMs` passes or
  // the descriptor ends (false). `done` is asked before the first read too.
  bool FeedUntil(int fd, const std::function<bool(const Screen&)>& done, int timeoutMs = 5000);

  // Positions are 1-based, column then row, like the installer's.
  // The Unicode character of a cell; a blank cell is 32.
  std::uint32_t CodePoint(int col, int row) const;
  // The code page 437 byte that shows the cell's character; '?' for one that has none.
  std::uint8_t Char(int col, int row) const;
  // The cell's colours as a PC attribute byte: foreground (bold adds 8), background, blink.
  std::uint8_t Attr(int col, int row) const;
  // A row's characters as code page 437 bytes, all columns (blanks as spaces).
  std::string Text(int row) const;
  std::string Text(int col, int row, int length) const;
  // The attributes of `length` cells from (col, row).
  std::vector<std::uint8_t> Attrs(int col, int row, int length) const;
  // The whole terminal as rows of text without their trailing blanks, for failure messages.
  std::string Dump() const;
  // Every cell of the whole terminal (characters and attributes, of a blank only the
  // background) and the cursor, as one text: two screens look alike when their snapshots are
  // equal.
  std::string Snapshot() const;

  int CursorX() const;
  int CursorY() const;

 private:
  // The terminal position of a picture position; row 0 for the row left out.
  int TerminalCol(int col) const;
  int TerminalRow(int row) const;
  std::uint32_t TerminalCodePoint(int col, int row) const;
  std::uint8_t TerminalAttr(int col, int row) const;

  int cols_;
  int rows_;
  bool picture_ = false;
  Charset charset_;
  // The start of a UTF-8 sequence that a read cut off: the emulator drops a
  // sequence split across two writes, so it waits for the rest.
  std::string partial_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace tavrix::screentest
