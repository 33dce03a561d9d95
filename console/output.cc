#include "console/output.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "console/cp437.h"
#include "console/resize_signal.h"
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

std::optional<WindowSize> QueryWindowSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return WindowSize{size.ws_col, size.ws_row};
}

TOutput::TOutput(bool active, int fd) : fd_(fd), active_(active) {
  // The size is learnt before raw mode is set so that the signal restore knows the terminal's
  // height from the start.
  const WindowSize size = QueryWindowSize(fd_).value_or(WindowSize{kPictureCols, kPictureRows});
  Layout(size.cols, size.rows);
  SetRawMode(true);
  if (active_ && ::isatty(fd_)) resize_ = std::make_unique<ResizeSignal>();
  if (tooSmall_) {
    Repaint();
  } else {
    ClearRegion();
  }
}

TOutput::~TOutput() {
  CheckWindow();
  PutChar(13);
  PutChar(10);
  Flush();
  muted_ = false;
  if (tooSmall_) {
    // Below the notice.
    BufferText(std::string(1, kEsc) + "[0m" + kEsc + "[r" + Csi(2, 1, 'H'));
    textAttr_ = 7;
  } else {
    BufferText(std::string(1, kEsc) + "[r");
    Flush();
    // The region change homed the terminal's cursor: back below the picture's last line.
    MoveWithin(cursorX_, cursorY_, screenHeight_);
  }
  SetRawMode(false);
  Flush();
  DisarmSignalRestore();
  resize_.reset();
}

void TOutput::Layout(int cols, int rows) {
  termCols_ = cols;
  termRows_ = rows;
  tooSmall_ = cols < kMinCols || rows < kMinRows;
  hiddenRow_ = !tooSmall_ && rows < kPictureRows ? 24 : 0;
  originX_ = tooSmall_ ? 1 : 1 + (cols - kPictureCols) / 2;
  originY_ = tooSmall_ || rows < kPictureRows ? 1 : 1 + (rows - kPictureRows) / 2;
  exact_ = cols == kPictureCols && rows == kPictureRows;
}

int TOutput::TerminalRow(int y) const {
  // The row left out shares the terminal row of the one above it; nothing is drawn on it.
  if (hiddenRow_ != 0 && y >= hiddenRow_) --y;
  return originY_ - 1 + y;
}

void TOutput::SetRawMode(bool on) {
  if (!active_) return;
  if (!on) {
    if (haveSavedTermios_) ::tcsetattr(fd_, TCSANOW, &savedTermios_);
    return;
  }
  // A descriptor that is no terminal has no mode to change or give back.
  haveSavedTermios_ = ::tcgetattr(fd_, &savedTermios_) == 0;
  EnterRawMode();
}

void TOutput::EnterRawMode() {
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
  if (muted_) return;
  outBuf_[outLen_++] = byte;
  if (outLen_ == kBufferSize) Flush();
}

void TOutput::BufferChar(std::uint8_t ch) {
  if (charset_ == Charset::kAscii && ch >= 128) {
    Append(CharToAscii(ch));
  } else if (charset_ == Charset::kUtf8 && ch >= 128) {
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
  BufferText(Csi(TerminalRow(y), originX_ - 1 + x, 'H'));
}

void TOutput::MoveWithin(int x, int y, int lastRow) {
  y = std::clamp(y, 1, lastRow);
  x = std::clamp(x, 1, screenWidth_);
  BufferCursorSequence(x, y);
  Flush();
  cursorX_ = x;
  cursorY_ = y;
}

void TOutput::MoveCursor(int x, int y) {
  MoveWithin(x, y, windowBottom_);
  CheckWindow();
}

void TOutput::PlaceCursor(int x, int y) {
  MoveWithin(x, y, screenHeight_);
  CheckWindow();
}

void TOutput::SetScrollRegion(int top, int bottom, bool home) {
  SetRegion(top, bottom, home);
  CheckWindow();
}

void TOutput::SetRegion(int top, int bottom, bool home) {
  // A region beyond the picture would let scrolling reach rows the object does not own.
  windowBottom_ = std::clamp(bottom, 1, screenHeight_);
  windowTop_ = std::clamp(top, 1, windowBottom_);
  // Elsewhere than on a terminal of the picture's own size the object scrolls by repainting,
  // so the terminal's region stays the whole screen.
  if (Exact()) {
    BufferText(Csi(windowTop_, windowBottom_, 'r'));
    Flush();
  }
  if (home) MoveWithin(1, windowTop_, windowBottom_);
  if (cursorY_ > windowBottom_) MoveWithin(cursorX_, windowBottom_, windowBottom_);
}

void TOutput::ClearScreen() {
  ClearRegion();
  CheckWindow();
}

void TOutput::ClearRegion() {
  Flush();
  for (int row = windowTop_; row <= windowBottom_; ++row) {
    cells_[row - 1].fill(Cell{{' '}, 1, textAttr_, false});
  }
  if (windowTop_ == 1 && windowBottom_ == screenHeight_) {
    // The terminal beyond the picture is cleared as well.
    BufferText(std::string(1, kEsc) + "[1;1H" + kEsc + "[2J");
  } else {
    // On a wider terminal only the picture's columns are erased, not the rest of the line.
    const std::string erase = Exact() ? std::string(1, kEsc) + "[K"
                                      : std::string(1, kEsc) + "[" + IntToText(screenWidth_) + "X";
    for (int row = windowTop_; row <= windowBottom_; ++row) {
      if (RowShows(row)) {
        BufferCursorSequence(1, row);
        BufferText(erase);
      }
    }
    BufferCursorSequence(1, 1);
  }
  MoveWithin(1, windowTop_, windowBottom_);
}

void TOutput::PutCell(int x, int y, const Cell& cell) {
  if (x < 1 || x > screenWidth_ || y < 1 || y > screenHeight_) return;
  Cell& kept = cells_[y - 1][x - 1];
  kept = cell;
  kept.attr = textAttr_;
  if (RowShows(y)) AppendCell(kept);
}

void TOutput::AppendCell(const Cell& cell) {
  if (!cell.raw) {
    BufferChar(static_cast<std::uint8_t>(cell.bytes[0]));
    return;
  }
  for (std::size_t i = 0; i < cell.size; ++i) Append(cell.bytes[i]);
}

void TOutput::ScrollRegion(std::uint8_t fillAttr) {
  for (int row = windowTop_; row < windowBottom_; ++row) cells_[row - 1] = cells_[row];
  cells_[windowBottom_ - 1].fill(Cell{{' '}, 1, fillAttr, false});
  // The terminal scrolls by itself where the picture fills it.
  if (Exact()) return;
  // The terminal cannot scroll a part of its width or skip a row: the region is drawn anew.
  std::uint8_t attr = textAttr_;
  PaintRows(windowTop_, windowBottom_, attr);
  BufferText(ColourSequence(attr, textAttr_));
}

void TOutput::WriteChar(std::uint8_t ch) {
  PutChar(ch);
  CheckWindow();
}

void TOutput::PutChar(std::uint8_t ch) {
  switch (ch) {
    case 8:
      BufferChar(ch);
      if (cursorX_ > 1) --cursorX_;
      return;
    case 13:
      cursorX_ = 1;
      if (Exact()) {
        BufferChar(ch);
      } else {
        BufferCursorSequence(cursorX_, cursorY_);
      }
      return;
    case 10:
      if (cursorY_ < windowBottom_) {
        if (Exact()) BufferChar(10);
        ++cursorY_;
      } else if (Exact()) {
        // The row that scrolls in is blank in grey on black, whatever colour the text had.
        const std::uint8_t attr = textAttr_;
        SetTextAttr(7);
        BufferChar(10);
        ScrollRegion(7);
        SetTextAttr(attr);
      } else {
        ScrollRegion(7);
      }
      cursorX_ = 1;
      MoveWithin(1, cursorY_, windowBottom_);
      Flush();
      return;
    default:
      break;
  }
  PutCell(cursorX_, cursorY_, Cell{{static_cast<char>(ch)}, 1, textAttr_, false});
  if (cursorX_ < screenWidth_) {
    ++cursorX_;
    return;
  }
  // Past the last column the terminal's own wrap moves its cursor where the picture fills the
  // terminal's width; elsewhere the object takes the cursor to the next row itself.
  cursorX_ = 1;
  const bool scrolls = cursorY_ >= windowBottom_;
  if (!scrolls) ++cursorY_;
  if (scrolls) ScrollRegion(textAttr_);
  if (!Exact()) BufferCursorSequence(cursorX_, cursorY_);
  if (scrolls) Flush();
}

void TOutput::PaintRows(int top, int bottom, std::uint8_t& attr) {
  for (int row = top; row <= bottom; ++row) {
    if (!RowShows(row)) continue;
    BufferCursorSequence(1, row);
    for (const Cell& cell : cells_[row - 1]) {
      BufferText(ColourSequence(attr, cell.attr));
      attr = cell.attr;
      AppendCell(cell);
    }
  }
}

void TOutput::Repaint() {
  Flush();
  const WindowSize size = QueryWindowSize(fd_).value_or(WindowSize{termCols_, termRows_});
  Layout(size.cols, size.rows);
  ArmSignalRestore();
  muted_ = false;
  // From a known state: grey on black, the whole terminal as the region, all of it blank.
  BufferText(std::string(1, kEsc) + "[0m" + kEsc + "[r" + kEsc + "[1;1H" + kEsc + "[2J");
  if (tooSmall_) {
    const std::string notice = "Please enlarge the window to at least " + IntToText(kMinCols) +
                               "x" + IntToText(kMinRows) + " (it is " + IntToText(termCols_) + "x" +
                               IntToText(termRows_) + ")";
    BufferText(std::string_view(notice).substr(0, static_cast<std::size_t>(termCols_)));
    BufferText(std::string(1, kEsc) + "[1;1H");
    Flush();
    muted_ = true;
    return;
  }
  std::uint8_t attr = 7;
  PaintRows(1, screenHeight_, attr);
  BufferText(ColourSequence(attr, textAttr_));
  if (Exact() && (windowTop_ != 1 || windowBottom_ != screenHeight_)) {
    BufferText(Csi(windowTop_, windowBottom_, 'r'));
  }
  MoveWithin(cursorX_, cursorY_, screenHeight_);
}

void TOutput::CheckWindow() {
  if (!resize_) return;
  bool repaint = resize_->Take();
  if (resize_->TakeContinued()) {
    // Stopped by a signal that cannot be caught: the shell may have changed the mode meanwhile.
    EnterRawMode();
    repaint = true;
  }
  if (!holdSuspend_ && resize_->TakeStop()) {
    Suspend();
    return;
  }
  if (repaint) Repaint();
}

void TOutput::HoldSuspend(bool hold) {
  holdSuspend_ = hold;
  if (!hold) CheckWindow();
}

void TOutput::Suspend() {
  if (!active_) return;
  Flush();
  // The bytes of the signal restore, then the attributes: as a signal that ends the program
  // would leave the terminal.
  RestoreTerminalFromSignal();
  struct sigaction stop {};
  struct sigaction previous {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &previous);
  // Stops here, as the shell's Ctrl-Z would have; returns once the process goes on.
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &previous, nullptr);
  if (resize_) {
    resize_->TakeStop();
    resize_->TakeContinued();
    resize_->Take();
  }
  EnterRawMode();
  Repaint();
}

int TOutput::ResizeWakeFd() const {
  return resize_ ? resize_->WakeFd() : -1;
}

void TOutput::Redraw() {
  if (resize_) resize_->Take();
  Repaint();
}

}  // namespace tavrix
