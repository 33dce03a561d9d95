#include "console/input.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "support/fd.h"

namespace tavrix {

namespace {

constexpr std::uint8_t kEsc = 27;
// A further byte of an escape sequence is awaited this long; a lone Esc key costs no more.
constexpr int kSequenceWaitMs = 10;

// A table of the bytes that end or continue a sequence and the scan codes they give.
struct KeyTable {
  std::string_view bytes;
  std::initializer_list<std::uint8_t> codes;

  // The scan code of `ch`, or 0 when the table does not hold it.
  std::uint8_t Find(std::uint8_t ch) const {
    const std::size_t pos = bytes.find(static_cast<char>(ch));
    return pos == std::string_view::npos ? 0 : codes.begin()[pos];
  }
};

// ESC O and a letter.
constexpr KeyTable kSs3 = {"ABCDFHPQRS", {72, 80, 77, 75, 79, 71, 59, 60, 61, 62}};
// ESC [ and a byte that ends the sequence: Insert, cursor, Home, End, page and function keys,
// the latter also with Shift and Ctrl, and Shift-Tab (ESC [ Z, the PC's scan code 15).
constexpr KeyTable kCsiFinal = {
    "@ABCDFGHIKLNOPQRSTUVWXYZabcdefghijklmnopqrstuv",
    {82,  72,  80, 77, 75,  79,  81, 71, 73,  79,  82,  60,  61,  62, 63, 64,
     65,  66,  81, 73, 133, 134, 84, 15, 86,  87,  88,  89,  90,  91, 92, 93,
     135, 136, 94, 95, 96,  97,  98, 99, 100, 101, 102, 103, 137, 138}};
// ESC [ and a digit whose key is known before the byte that follows it, which is dropped.
constexpr KeyTable kCsiDigit = {"456", {79, 73, 81}};
// ESC [ [ and a letter.
constexpr KeyTable kCsiBracket = {"ABCDE", {59, 60, 61, 62, 63}};
// ESC [ 1, 2 or 3 and a second digit; a closing "~" follows.
constexpr KeyTable kCsi1 = {"2789", {60, 64, 65, 66}};
constexpr KeyTable kCsi2 = {"01345689", {67, 68, 133, 134, 86, 87, 88, 89}};
constexpr KeyTable kCsi3 = {"1234", {90, 91, 92, 93}};

constexpr bool Complete(const KeyTable& table) {
  return table.bytes.size() == table.codes.size();
}
static_assert(Complete(kSs3) && Complete(kCsiFinal) && Complete(kCsiDigit) &&
              Complete(kCsiBracket) && Complete(kCsi1) && Complete(kCsi2) && Complete(kCsi3));

// The keys of the Alt scan codes, in the order of kAltCodes.
constexpr std::string_view kAltKeys = "qwertyuiopasdfghjklzxcvbnm1234567890-=";
constexpr std::uint8_t kAltCodes[] = {16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  30,  31, 32,
                                      33,  34,  35,  36,  37,  38,  44,  45,  46,  47,  48,  49, 50,
                                      120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131};
static_assert(std::size(kAltCodes) == kAltKeys.size());

// The ordinary keys that have a name; every other byte below 32 is a control byte, the rest
// are typed.
struct NamedByte {
  std::uint8_t byte;
  KeyName name;
};
constexpr NamedByte kNamedBytes[] = {
    {3, KeyName::kCtrlC},  {8, KeyName::kBackspace}, {9, KeyName::kTab},    {12, KeyName::kCtrlL},
    {13, KeyName::kEnter}, {19, KeyName::kCtrlS},    {26, KeyName::kCtrlZ}, {kEsc, KeyName::kEsc},
};

// The named keys whose scan codes follow no run of function keys.
struct NamedCode {
  std::uint8_t code;
  KeyName name;
};
constexpr NamedCode kNamedCodes[] = {
    {15, KeyName::kShiftTab}, {71, KeyName::kHome},      {72, KeyName::kUp},
    {73, KeyName::kPgUp},     {75, KeyName::kLeft},      {77, KeyName::kRight},
    {79, KeyName::kEnd},      {80, KeyName::kDown},      {81, KeyName::kPgDn},
    {82, KeyName::kInsert},   {83, KeyName::kDelete},    {133, KeyName::kF11},
    {134, KeyName::kF12},     {135, KeyName::kShiftF11}, {136, KeyName::kShiftF12},
    {137, KeyName::kCtrlF11}, {138, KeyName::kCtrlF12},
};

// F1-F10 are named in a row, plain, with Shift and with Ctrl.
constexpr bool TenInARow(KeyName first, KeyName tenth) {
  return static_cast<int>(tenth) - static_cast<int>(first) == 9;
}
static_assert(TenInARow(KeyName::kF1, KeyName::kF10) &&
              TenInARow(KeyName::kShiftF1, KeyName::kShiftF10) &&
              TenInARow(KeyName::kCtrlF1, KeyName::kCtrlF10));

// The name of an extended key's scan code; nothing for a code that no key has.
std::optional<Key> NameOfScanCode(std::uint8_t code) {
  // F1-F10 come in runs of ten: plain, with Shift, with Ctrl.
  const auto tenth = [code](std::uint8_t first, KeyName firstName) {
    return Key{static_cast<KeyName>(static_cast<int>(firstName) + (code - first))};
  };
  if (code >= 59 && code <= 68) return tenth(59, KeyName::kF1);
  if (code >= 84 && code <= 93) return tenth(84, KeyName::kShiftF1);
  if (code >= 94 && code <= 103) return tenth(94, KeyName::kCtrlF1);
  for (const NamedCode& named : kNamedCodes) {
    if (named.code == code) return Key{named.name};
  }
  for (std::size_t i = 0; i < kAltKeys.size(); ++i) {
    if (kAltCodes[i] == code) return Key{KeyName::kAlt, kAltKeys[i]};
  }
  return std::nullopt;
}

}  // namespace

TInput::TInput(int fd, int sizeFd) : fd_(fd) {
  winsize size{};
  DelIsBackspace = ::ioctl(sizeFd, TIOCGWINSZ, &size) == 0 && size.ws_col != 0 && size.ws_row != 0;
}

std::uint8_t TInput::AltScanCode(char ch) {
  const std::size_t pos = kAltKeys.find(ch);
  return pos == std::string_view::npos ? 0 : kAltCodes[pos];
}

Key TInput::NameOfByte(std::uint8_t byte) {
  for (const NamedByte& named : kNamedBytes) {
    if (named.byte == byte) return Key{named.name};
  }
  return Key{byte < 32 ? KeyName::kControl : KeyName::kChar, static_cast<char>(byte)};
}

std::uint8_t TInput::ByteOfName(KeyName name) {
  for (const NamedByte& named : kNamedBytes) {
    if (named.name == name) return named.byte;
  }
  return 0;
}

Key TInput::ReadNamedKey() {
  for (;;) {
    const std::uint8_t first = ReadKey();
    if (first != 0) return NameOfByte(first);
    // An extended key has its scan code queued behind the 0. A 0 alone is a sequence that gave
    // no key, or a NUL byte: taking the next key as a scan code would turn "<" into F2.
    if (!KeyQueued()) {
      if (!alive_) return Key{};
      continue;
    }
    const std::uint8_t code = ReadKey();
    // Once the input has ended ReadKey hands out 0 at once; no extended key has code 0.
    if (code == 0 && !alive_) return Key{};
    if (const std::optional<Key> key = NameOfScanCode(code)) return *key;
  }
}

bool TInput::DiscardTypedAhead(KeyName kept) {
  return DiscardTypedAhead(ByteOfName(kept));
}

bool TInput::DiscardTypedAhead(std::uint8_t kept) {
  bool found = false;
  if (kept != 0) {
    for (int i = keyHead_; i != keyTail_; i = (i + 1) % static_cast<int>(keyQueue_.size())) {
      found = found || keyQueue_[i] == kept;
    }
  }
  // A bound, so that a terminal that never stops sending cannot hold the program here.
  constexpr int kMostReads = 64;
  for (int reads = 0;; ++reads) {
    for (int i = 0; kept != 0 && i < rawCount_; ++i) {
      found = found || rawBuf_[(rawReadPos_ + i) % static_cast<int>(rawBuf_.size())] == kept;
    }
    keyHead_ = keyTail_ = 0;
    rawCount_ = rawReadPos_ = rawWritePos_ = 0;
    if (reads == kMostReads || !alive_ || WaitReadable(0) <= 0) return found;
    // The rest of what this read brought is looked at on the next round.
    const std::uint8_t first = ReadRawByte();
    found = found || (kept != 0 && first == kept);
  }
}

void TInput::WakeOn(int fd, std::function<void()> onWake) {
  wakeFd_ = fd;
  onWake_ = std::move(onWake);
}

int TInput::WaitReadable(int timeoutMs) const {
  // Only the wait without a limit, the one for the next key, wakes for the window.
  bool wakes = timeoutMs < 0 && wakeFd_ >= 0 && onWake_;
  std::array<pollfd, 2> p{{{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
  for (;;) {
    const int n = ::poll(p.data(), wakes ? 2 : 1, timeoutMs);
    if (n > 0 && wakes && (p[1].revents & POLLIN)) onWake_();
    // A pipe that broke wakes no more.
    if (n > 0 && wakes && (p[1].revents & ~POLLIN)) wakes = false;
    // A hang-up or an error counts as readable: the read that follows finds the end.
    if (n > 0 && p[0].revents != 0) return (p[0].revents & POLLNVAL) ? -1 : 1;
    if (n > 0) continue;
    if (n == 0) return 0;
    // A signal that the program survives ends a timed wait early but is no input failure.
    if (errno != EINTR) return -1;
    if (timeoutMs >= 0) return 0;
  }
}

bool TInput::RawPending() {
  if (rawCount_ > 0) return true;
  const int ready = WaitReadable(0);
  if (ready < 0) alive_ = false;
  return ready > 0;
}

bool TInput::KeyWaiting(int ms) {
  if (keyHead_ != keyTail_ || rawCount_ > 0) return true;
  const int ready = WaitReadable(ms);
  if (ready < 0) alive_ = false;
  return ready > 0;
}

std::uint8_t TInput::ReadRawByte() {
  if (rawCount_ == 0) {
    const ssize_t n =
        ReadRetrying(fd_, rawBuf_.data() + rawWritePos_, rawBuf_.size() - rawWritePos_);
    if (n < 0) {
      alive_ = false;
    } else if (n == 0) {
      // No bytes although the descriptor says readable: the input has ended.
      if (WaitReadable(0) != 0) alive_ = false;
    } else {
      rawCount_ += static_cast<int>(n);
      rawWritePos_ = (rawWritePos_ + static_cast<int>(n)) % static_cast<int>(rawBuf_.size());
    }
  }
  if (rawCount_ == 0) return 0;
  const std::uint8_t b = rawBuf_[rawReadPos_];
  --rawCount_;
  rawReadPos_ = (rawReadPos_ + 1) % static_cast<int>(rawBuf_.size());
  return b;
}

void TInput::PushKey(std::uint8_t key) {
  const int next = (keyTail_ + 1) % static_cast<int>(keyQueue_.size());
  if (next == keyHead_) return;  // full: the key is dropped
  keyQueue_[keyTail_] = key;
  keyTail_ = next;
}

void TInput::PushExtendedKey(std::uint8_t code) {
  PushKey(0);
  PushKey(code);
}

std::uint8_t TInput::PopKey() {
  if (keyHead_ == keyTail_) return 0;
  const std::uint8_t key = keyQueue_[keyHead_];
  keyHead_ = (keyHead_ + 1) % static_cast<int>(keyQueue_.size());
  return key;
}

std::uint8_t TInput::ReadKey() {
  if (keyHead_ != keyTail_) return PopKey();
  if (!alive_) return 0;
  if (!RawPending() && WaitReadable(-1) < 0) alive_ = false;
  const std::uint8_t b = ReadRawByte();
  if (b == kEsc) {
    DecodeEscape();
  } else if (b == 127) {
    if (DelIsBackspace) {
      PushKey(8);
    } else {
      PushExtendedKey(83);
    }
  } else {
    PushKey(b);
  }
  return PopKey();
}

void TInput::DecodeEscape() {
  State state = State::kEsc;
  KeyWaiting(kSequenceWaitMs);
  while (state != State::kDone && RawPending()) {
    state = Step(state, ReadRawByte());
    if (state != State::kDone) KeyWaiting(kSequenceWaitMs);
  }
  // Nothing followed within the wait: the Esc key itself.
  if (state == State::kEsc) PushKey(kEsc);
}

void TInput::ReadMouseReport() {
  // The report's three bytes come together with its start, so they are taken without a wait.
  const std::uint8_t button = ReadRawByte();
  ReadRawByte();
  ReadRawByte();
  switch (button & 71) {
    case 64:
      PushExtendedKey(72);  // wheel up
      break;
    case 65:
      PushExtendedKey(80);  // wheel down
      break;
    default:
      break;
  }
}

TInput::State TInput::Step(State state, std::uint8_t ch) {
  // The key of `table` for ch, then `next`; `otherwise` when the table does not hold ch.
  auto key = [this, ch](const KeyTable& table, State next, State otherwise) {
    const std::uint8_t code = table.Find(ch);
    if (code == 0) return otherwise;
    PushExtendedKey(code);
    return next;
  };
  auto done = [this](std::uint8_t code) {
    PushExtendedKey(code);
    return State::kDone;
  };
  switch (state) {
    case State::kEsc:
      if (ch == 10) {
        PushKey(10);
        return State::kDone;
      }
      if (ch == 'O') return State::kSs3;
      if (ch == '[') return State::kCsi;
      if (const std::uint8_t alt = AltScanCode(static_cast<char>(ch)); alt != 0) return done(alt);
      // Not a sequence: the byte and the Esc go on as ordinary keys.
      PushKey(ch);
      PushKey(kEsc);
      return State::kDone;
    case State::kSs3:
      return key(kSs3, State::kDone, State::kDone);
    case State::kCsi:
      switch (ch) {
        case '1':
          return State::kCsi1;
        case '2':
          return State::kCsi2;
        case '3':
          return State::kCsi3;
        case '[':
          return State::kCsiBracket;
        case 'M':
          ReadMouseReport();
          return State::kDone;
        default:
          break;
      }
      if (kCsiDigit.Find(ch) != 0) return key(kCsiDigit, State::kSkip, State::kSkip);
      if (kCsiFinal.Find(ch) != 0) return key(kCsiFinal, State::kDone, State::kDone);
      // Not a known sequence: its bytes go on as ordinary keys, the last one first.
      PushKey(ch);
      PushKey('[');
      PushKey(kEsc);
      return State::kDone;
    case State::kCsiBracket:
      return key(kCsiBracket, State::kDone, State::kDone);
    case State::kCsi1:
      if (ch == '5') return State::kCsi15;
      if (ch == '~') return done(71);
      return key(kCsi1, State::kSkip, State::kSkip);
    case State::kCsi15:
      if (ch == '~') PushExtendedKey(63);
      return State::kDone;
    case State::kCsi2:
      if (ch == '~') return done(82);
      return key(kCsi2, State::kSkip, State::kSkip);
    case State::kCsi3:
      if (ch == '~') return done(83);
      return key(kCsi3, State::kSkip, State::kSkip);
    case State::kSkip:
    case State::kDone:
      break;
  }
  return State::kDone;
}

}  // namespace tavrix
