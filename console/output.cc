#include "console/output.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "console/cp437.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr char kEsc = 27;

// What a signal handler needs to give the terminal back. Filled while `armed` is 0, so a handler
// never sees a half-written record.
struct SignalRestore {
  volatile std::sig_atomic_t armed = 0;
  const TOutput* owner = nullptr;
  int fd = -1;
  bool haveTermios = false;
  termios saved{};
  char closing[64] = {};
  std::size_t closingLength = 0;
};

SignalRestore gSignalRestore;

std::string Csi(int first, int second, char command) {
  return std::string(1, kEsc) + "[" + IntToText(first) + ";" + IntToText(second) + command;
}

}  // namespace

TOutput::TOutput(bool active, int fd) : fd_(fd), active_(active) {
  // The size is learnt before raw mode is set so that the signal restore knows the screen's
  // height from the start.
  int cols = 80;
  int rows = 25;
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0) {
    cols = size.ws_col == 0 ? 80 : size.ws_col;
    rows = size.ws_row == 0 ? 25 : size.ws_row;
  }
  termCols_ = std::min(cols, kMaxCols);
  termRows_ = std::min(rows, kMaxRows);
  SetRawMode(true);
  windowBottom_ = termRows_;
  screenHeight_ = termRows_;
  screenWidth_ = termCols_;
  wrapByHand_ = cols > kMaxCols;
  largerTerminal_ = cols > kMaxCols || rows > kMaxRows;
  // On a taller terminal the rows below the screen in use stay out of scrolling.
  if (rows > kMaxRows) SetWindow(1, 1, termCols_, termRows_, false);
  ClearScreen();
}

TOutput::~TOutput() {
  WriteChar(13);
  WriteChar(10);
  Flush();
  WriteRaw(std::string(1, kEsc) + "[8;" + IntToText(termRows_) + ";" + IntToText(termCols_) + "t");
  SetWindow(1, 1, termCols_, termRows_, false);
  // On a terminal of fewer than 25 rows the row wraps around as a 16-bit number and is clamped
  // to the bottom.
  MoveCursor(cursorX_, static_cast<std::uint16_t>(cursorY_ + termRows_ - 25));
  SetRawMode(false);
  Flush();
  DisarmSignalRestore();
}

void TOutput::SetRawMode(bool on) {
  if (!active_) return;
  if (!on) {
    if (haveSavedTermios_) ::tcsetattr(fd_, TCSANOW, &savedTermios_);
    return;
  }
  // A descriptor that is no terminal has no mode to change or give back.
  haveSavedTermios_ = ::tcgetattr(fd_, &savedTermios_) == 0;
  ArmSignalRestore();
  if (!haveSavedTermios_) return;
  termios raw = savedTermios_;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd_, TCSANOW, &raw);
}

void TOutput::ArmSignalRestore() {
  SignalRestore& r = gSignalRestore;
  r.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  r.owner = this;
  r.fd = fd_;
  r.haveTermios = haveSavedTermios_;
  r.saved = savedTermios_;
  std::string closing =
      std::string(1, kEsc) + "[0m" + kEsc + "[r" + kEsc + "[" + IntToText(termRows_) + ";1H\r\n";
  r.closingLength = std::min(closing.size(), sizeof r.closing);
  std::copy_n(closing.data(), r.closingLength, r.closing);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  r.armed = 1;
}

void TOutput::DisarmSignalRestore() {
  if (gSignalRestore.owner != this) return;
  gSignalRestore.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gSignalRestore.owner = nullptr;
}

void TOutput::RestoreTerminalFromSignal() {
  SignalRestore& r = gSignalRestore;
  if (!r.armed) return;
  r.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int savedErrno = errno;
  std::size_t done = 0;
  while (done < r.closingLength) {
    ssize_t n = ::write(r.fd, r.closing + done, r.closingLength - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // After the bytes, which the raw mode still lets through unchanged.
  if (r.haveTermios) ::tcsetattr(r.fd, TCSANOW, &r.saved);
  errno = savedErrno;
}

void TOutput::Append(char byte) {
  outBuf_[outLen_++] = byte;
  if (outLen_ == kBufferSize) Flush();
}

void TOutput::BufferChar(std::uint8_t ch) {
  if (UseUTF8 && ch >= 128) {
    for (char byte : CharToUTF8(ch)) Append(byte);
  } else {
    Append(static_cast<char>(ch));
  }
}

void TOutput::BufferText(std::string_view text) {
  for (char byte : text) BufferChar(static_cast<std::uint8_t>(byte));
}

void TOutput::Flush() {
  if (outLen_ == 0) return;
  if (active_) {
    ssize_t n;
    do {
      n = ::write(fd_, outBuf_.data(), outLen_);
    } while (n < 0 && errno == EINTR);
  }
  outLen_ = 0;
}

void TOutput::WriteRaw(std::string_view text) {
  if (!active_) return;
  ssize_t n;
  do {
    n = ::write(fd_, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
}

std::string TOutput::ColourSequence(std::uint8_t from, std::uint8_t to) {
  if (from == to) return {};
  // PC colour numbers 0-7 in the order of the ANSI colour digits.
  static constexpr std::string_view kAnsiDigit = "04261537";
  const int f = to % 16;
  const int b = to / 16;  // background with the blink bit as bit 3
  int oldF = from % 16;
  int oldB = from / 16;
  std::string params;
  auto add = [&params](std::string_view part) {
    if (!params.empty()) params += ';';
    params += part;
  };
  // Bold and blink can only be switched off by a reset to grey on black.
  if (oldF != 7 || f == 7 || (oldB > 7 && b < 8)) {
    params = "0";
    oldF = 7;
    oldB = 0;
  }
  if (f > 7 && oldF < 8) {
    add("1");
    oldF += 8;
  }
  if ((b & 8) != (oldB & 8)) {
    add("5");
    oldB |= 8;
  }
  if (f != oldF) add(std::string("3") + kAnsiDigit[f % 8]);
  if (b != oldB) add(std::string("4") + kAnsiDigit[b % 8]);
  return std::string(1, kEsc) + "[" + params + "m";
}

void TOutput::SetTextAttr(std::uint8_t attr) {
  if (attr == textAttr_) return;
  BufferText(ColourSequence(textAttr_, attr));
  textAttr_ = attr;
}

void TOutput::BufferCursorSequence(int x, int y) {
  BufferText(Csi(y, x, 'H'));
}

void TOutput::MoveWithin(int x, int y, int lastRow) {
  y = std::clamp(y, 1, lastRow);
  x = std::clamp(x, 1, screenWidth_);
  BufferCursorSequence(x, y);
  Flush();
  cursorX_ = x;
  cursorY_ = y;
}

void TOutput::MoveCursor(std::uint16_t x, std::uint16_t y) {
  MoveWithin(x, y, windowBottom_);
}

void TOutput::PlaceCursor(std::uint16_t x, std::uint16_t y) {
  MoveWithin(x, y, screenHeight_);
}

void TOutput::SetWindow(std::uint16_t /*left*/, std::uint16_t top, std::uint16_t /*right*/,
                        std::uint16_t bottom, bool home) {
  // A region beyond the screen in use would let scrolling reach rows the object does not own.
  windowBottom_ = std::clamp<int>(bottom, 1, screenHeight_);
  windowTop_ = std::clamp<int>(top, 1, windowBottom_);
  BufferText(Csi(windowTop_, windowBottom_, 'r'));
  Flush();
  if (home) MoveCursor(1, static_cast<std::uint16_t>(windowTop_));
  if (cursorY_ > windowBottom_) {
    MoveCursor(static_cast<std::uint16_t>(cursorX_), static_cast<std::uint16_t>(windowBottom_));
  }
}

void TOutput::ClearScreen() {
  Flush();
  if (windowTop_ == 1 && windowBottom_ == screenHeight_ && !largerTerminal_) {
    BufferText(Csi(1, 1, 'H') + kEsc + "[2J");
  } else {
    // On a larger terminal only the columns in use are erased, not the rest of the line.
    const std::string erase = largerTerminal_
                                  ? std::string(1, kEsc) + "[" + IntToText(screenWidth_) + "X"
                                  : std::string(1, kEsc) + "[K";
    for (int row = windowTop_; row <= windowBottom_; ++row) BufferText(Csi(row, 1, 'H') + erase);
    BufferText(Csi(1, 1, 'H'));
  }
  MoveCursor(1, static_cast<std::uint16_t>(windowTop_));
}

void TOutput::ScrollUp() {}

void TOutput::WriteChar(std::uint8_t ch) {
  if (ch != 10) BufferChar(ch);
  switch (ch) {
    case 8:
      if (cursorX_ > 1) --cursorX_;
      return;
    case 13:
      cursorX_ = 1;
      return;
    case 10:
      if (cursorY_ < windowBottom_) {
        BufferChar(10);
        ++cursorY_;
      } else {
        // The row that scrolls in is blank in grey on black, whatever colour the text had.
        const std::uint8_t attr = textAttr_;
        SetTextAttr(7);
        BufferChar(10);
        ScrollUp();
        SetTextAttr(attr);
      }
      cursorX_ = 1;
      MoveCursor(1, static_cast<std::uint16_t>(cursorY_));
      Flush();
      return;
    default:
      break;
  }
  if (cursorX_ < screenWidth_) {
    ++cursorX_;
    return;
  }
  // Past the last column the terminal's own wrap moves its cursor; a wider terminal would go on
  // beyond the screen in use, so there the object takes the cursor to the next row itself.
  cursorX_ = 1;
  const bool scrolls = cursorY_ >= windowBottom_;
  if (!scrolls) ++cursorY_;
  if (wrapByHand_) {
    if (cursorY_ == windowBottom_ && scrolls) {
      BufferText("\r\n");
    } else {
      BufferCursorSequence(1, cursorY_);
    }
  }
  if (scrolls) {
    ScrollUp();
    Flush();
  }
}

}  // namespace tavrix
