// The keyboard object of the full-screen installer: reads the terminal's bytes and turns them
// into key codes in the PC convention. An ordinary key is its byte (Enter 13, Backspace 8, Esc
// 27); an extended key is 0 followed, on the next ReadKey, by its scan code:
//   59-68 F1-F10, 133/134 F11/F12, 84-93 and 135/136 Shift+F1-F12, 94-103 and 137/138
//   Ctrl+F1-F12, 71 Home, 72 Up, 73 PgUp, 75 Left, 77 Right, 79 End, 80 Down, 81 PgDn,
//   82 Insert, 83 Delete, 15 Shift-Tab, and the Alt keys of AltScanCode.
// ReadNamedKey gives the same keys by name (console/key.h), the way the screens read them.
// It does not change the terminal mode: it relies on the raw mode that the output object sets on
// the same terminal.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <functional>

#include "console/key.h"

namespace tavrix {

class TInput {
 public:
  // Reads keys from `fd`. DelIsBackspace starts true exactly when `sizeFd` reports a window size
  // with non-zero columns and rows. Neither descriptor is closed by the object.
  explicit TInput(int fd = STDIN_FILENO, int sizeFd = STDOUT_FILENO);
  TInput(const TInput&) = delete;
  TInput& operator=(const TInput&) = delete;

  // When true a byte 127 from the terminal is Backspace (8), otherwise the Delete key (0, 83).
  bool DelIsBackspace = false;

  // Waits for and returns the next key byte. Once the input has ended it hands out what is still
  // queued and then returns 0 at once on every call.
  std::uint8_t ReadKey();

  // Waits for the next key and gives it by name: an extended key's two codes make one Key, and
  // a 0 that stands for no key (a sequence the tables do not know, a NUL byte) is passed over.
  // KeyName::kNone once the input has ended and nothing is queued.
  Key ReadNamedKey();

  // False once the input has ended (the terminal hung up, end of file) or a read or wait on it
  // failed; it never becomes true again. A caller that got 0 from ReadKey and finds Alive false
  // knows that no key will come any more.
  bool Alive() const { return alive_; }

  // True when a decoded key waits in the queue: after a 0 from ReadKey, the scan code of an
  // extended key. False after a 0 that stands for no key (a sequence the tables do not know).
  bool KeyQueued() const { return keyHead_ != keyTail_; }

  // Drops every key typed so far, decoded or not yet read from the terminal, without waiting:
  // a question asked after a long step is answered only by a key pressed once it is asked.
  // True when the byte `kept` was among them (Ctrl-Z, which still suspends).
  bool DiscardTypedAhead(std::uint8_t kept = 0);
  // The same for a named key that is one byte (kCtrlZ and the like).
  bool DiscardTypedAhead(KeyName kept);

  // While ReadKey waits for a key, `fd` becoming readable calls `onWake` (the output object
  // repaints after a change of the window's size), and the wait goes on. `onWake` must take
  // what made `fd` readable. A negative fd wakes nothing.
  void WakeOn(int fd, std::function<void()> onWake);

  // The Alt scan code of a character of "qwertyuiopasdfghjklzxcvbnm1234567890-=", else 0.
  static std::uint8_t AltScanCode(char ch);

  // The name of a byte that ReadKey gives on its own, and the byte of a name that is one
  // (0 for the others).
  static Key NameOfByte(std::uint8_t byte);
  static std::uint8_t ByteOfName(KeyName name);

 private:
  enum class State { kEsc, kSs3, kCsi, kCsiBracket, kCsi1, kCsi15, kCsi2, kCsi3, kSkip, kDone };

  // 1 when the descriptor is readable (or at its end) within timeoutMs (-1: no limit), 0 when
  // not, -1 when the wait failed.
  int WaitReadable(int timeoutMs) const;
  bool KeyWaiting(int ms);
  bool RawPending();
  std::uint8_t ReadRawByte();
  void PushKey(std::uint8_t key);
  void PushExtendedKey(std::uint8_t code);
  std::uint8_t PopKey();
  void DecodeEscape();
  State Step(State state, std::uint8_t ch);
  void ReadMouseReport();

  int fd_;
  int wakeFd_ = -1;
  std::function<void()> onWake_;
  std::array<std::uint8_t, 256> rawBuf_{};
  int rawCount_ = 0;
  int rawWritePos_ = 0;
  int rawReadPos_ = 0;
  std::array<std::uint8_t, 128> keyQueue_{};
  int keyTail_ = 0;
  int keyHead_ = 0;
  bool alive_ = true;
};

}  // namespace tavrix
