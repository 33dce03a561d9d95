// The terminal that the picture is shown on: its descriptor, raw mode and the attributes to give
// back, its size, the record that a signal handler gives it back from, the buffer of the bytes
// sent to it, and the signals that tell of a change of size or a stop.
#pragma once

#include <termios.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

namespace tavrix {

class ResizeSignal;

// The size the terminal on `fd` reports; nothing when it reports none (no terminal, 0 x 0).
struct WindowSize {
  int Cols = 0;
  int Rows = 0;
};
std::optional<WindowSize> QueryWindowSize(int fd);

class Terminal {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  // With `active` false the buffer is never written to `fd` and its mode is left alone. A
  // descriptor whose size is unknown is taken as 80 x 25. The descriptor stays the caller's.
  Terminal(bool active, int fd);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Active() const { return active_; }

  // Asks the size again; a terminal that reports none keeps the size it had.
  void LearnSize();
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

  // Saves the attributes (a descriptor that is no terminal has none) and sets raw mode; an
  // inactive terminal does neither.
  void SaveAndEnterRawMode();
  // Raw mode from the attributes saved, after a stop; also arms the signal restore.
  void EnterRawMode();
  // Gives back the attributes saved.
  void LeaveRawMode();
  // Fills the record that RestoreFromSignal uses: the attributes saved and the bytes that leave
  // the terminal as at the end, with the cursor on its last row as now known.
  void ArmSignalRestore();
  void DisarmSignalRestore();
  // Gives the terminal back from a signal handler with async-signal-safe calls only; nothing
  // when no terminal is armed or it already ran.
  static void RestoreFromSignal();

  // Follows the window's changes of size and the stop and continue signals from now on.
  void FollowSignals();
  // The signals followed; null when they are not.
  ResizeSignal* Signals() const { return signals_.get(); }
  // Gives the terminal back as on leaving and stops the process as the shell's job control does;
  // once it goes on, takes raw mode again. The signals that came meanwhile are taken.
  void Stop();

  // Adds a byte to the buffer, which is written out when it fills.
  void Append(char byte) {
    buffer_[length_++] = byte;
    if (length_ == kBufferSize) Flush();
  }
  // Writes the buffer to the descriptor in one call; a failed or short write loses those bytes.
  void Flush();

 private:
  int fd_;
  bool active_;
  termios saved_{};
  bool haveSaved_ = false;
  int cols_ = 80;
  int rows_ = 25;
  std::array<char, kBufferSize> buffer_{};
  std::size_t length_ = 0;
  std::unique_ptr<ResizeSignal> signals_;
};

}  // namespace tavrix
