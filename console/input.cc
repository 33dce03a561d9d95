#include "console/input.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <string_view>

namespace tavrix {

namespace {

constexpr std::uint8_t kEsc = 27;
// A further byte of an escape sequence is awaited this long; a lone Esc key costs no more.
constexpr int kSequenceWaitMs = 10;

}  // namespace

TInput::TInput(int fd, int sizeFd) : fd_(fd) {
  winsize size{};
  DelIsBackspace = ::ioctl(sizeFd, TIOCGWINSZ, &size) == 0 && size.ws_col != 0 && size.ws_row != 0;
}

std::uint8_t TInput::AltScanCode(char ch) {
  static constexpr std::string_view kKeys = "qwertyuiopasdfghjklzxcvbnm1234567890-=";
  static constexpr std::uint8_t kCodes[] = {
      16, 17, 18, 19, 20, 21, 22, 23,  24,  25,  30,  31,  32,  33,  34,  35,  36,  37,  38,
      44, 45, 46, 47, 48, 49, 50, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131};
  static_assert(std::size(kCodes) == kKeys.size());
  const std::size_t pos = kKeys.find(ch);
  return pos == std::string_view::npos ? 0 : kCodes[pos];
}

int TInput::WaitReadable(int timeoutMs) const {
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    // A hang-up or an error counts as readable: the read that follows finds the end.
    if (n > 0) return (p.revents & POLLNVAL) ? -1 : 1;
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
    ssize_t n;
    do {
      n = ::read(fd_, rawBuf_.data() + rawWritePos_, rawBuf_.size() - rawWritePos_);
    } while (n < 0 && errno == EINTR);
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
  State state = State::Esc;
  KeyWaiting(kSequenceWaitMs);
  while (state != State::Done && RawPending()) {
    state = Step(state, ReadRawByte());
    if (state != State::Done) KeyWaiting(kSequenceWaitMs);
  }
  // Nothing followed within the wait: the Esc key itself.
  if (state == State::Esc) PushKey(kEsc);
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
  auto key = [this](std::uint8_t code, State next) {
    PushExtendedKey(code);
    return next;
  };
  switch (state) {
    case State::Esc:
      if (ch == 10) {
        PushKey(10);
        return State::Done;
      }
      if (ch == 'O') return State::Ss3;
      if (ch == '[') return State::Csi;
      if (const std::uint8_t alt = AltScanCode(static_cast<char>(ch)); alt != 0) {
        return key(alt, State::Done);
      }
      // Not a sequence: the byte and the Esc go on as ordinary keys.
      PushKey(ch);
      PushKey(kEsc);
      return State::Done;

    case State::Ss3:
      switch (ch) {
        case 'A':
          return key(72, State::Done);
        case 'B':
          return key(80, State::Done);
        case 'C':
          return key(77, State::Done);
        case 'D':
          return key(75, State::Done);
        case 'F':
          return key(79, State::Done);
        case 'H':
          return key(71, State::Done);
        case 'P':
          return key(59, State::Done);
        case 'Q':
          return key(60, State::Done);
        case 'R':
          return key(61, State::Done);
        case 'S':
          return key(62, State::Done);
        default:
          return State::Done;
      }

    case State::Csi:
      if (ch >= 'a' && ch <= 'h') return key(static_cast<std::uint8_t>(86 + ch - 'a'), State::Done);
      if (ch >= 'k' && ch <= 't') return key(static_cast<std::uint8_t>(94 + ch - 'k'), State::Done);
      if (ch >= 'N' && ch <= 'T') return key(static_cast<std::uint8_t>(60 + ch - 'N'), State::Done);
      switch (ch) {
        case '1':
          return State::Csi1;
        case '2':
          return State::Csi2;
        case '3':
          return State::Csi3;
        case '[':
          return State::CsiBracket;
        case '4':
          return key(79, State::Skip);
        case '5':
          return key(73, State::Skip);
        case '6':
          return key(81, State::Skip);
        case '@':
          return key(82, State::Done);
        case 'A':
          return key(72, State::Done);
        case 'B':
          return key(80, State::Done);
        case 'C':
          return key(77, State::Done);
        case 'D':
          return key(75, State::Done);
        case 'F':
          return key(79, State::Done);
        case 'G':
          return key(81, State::Done);
        case 'H':
          return key(71, State::Done);
        case 'I':
          return key(73, State::Done);
        case 'K':
          return key(79, State::Done);
        case 'L':
          return key(82, State::Done);
        case 'M':
          ReadMouseReport();
          return State::Done;
        case 'U':
          return key(81, State::Done);
        case 'V':
          return key(73, State::Done);
        case 'W':
          return key(133, State::Done);
        case 'X':
          return key(134, State::Done);
        case 'Y':
          return key(84, State::Done);
        case 'Z':
          return key(85, State::Done);
        case 'i':
          return key(135, State::Done);
        case 'j':
          return key(136, State::Done);
        case 'u':
          return key(137, State::Done);
        case 'v':
          return key(138, State::Done);
        default:
          PushKey(ch);
          PushKey('[');
          PushKey(kEsc);
          return State::Done;
      }

    case State::CsiBracket:
      if (ch >= 'A' && ch <= 'E') return key(static_cast<std::uint8_t>(59 + ch - 'A'), State::Done);
      return State::Done;

    case State::Csi1:
      switch (ch) {
        case '2':
          return key(60, State::Skip);
        case '7':
          return key(64, State::Skip);
        case '8':
          return key(65, State::Skip);
        case '9':
          return key(66, State::Skip);
        case '5':
          return State::Csi15;
        case '~':
          return key(71, State::Done);
        default:
          return State::Skip;
      }

    case State::Csi15:
      if (ch == '~') PushExtendedKey(63);
      return State::Done;

    case State::Csi2:
      switch (ch) {
        case '0':
          return key(67, State::Skip);
        case '1':
          return key(68, State::Skip);
        case '3':
          return key(133, State::Skip);
        case '4':
          return key(134, State::Skip);
        case '5':
          return key(86, State::Skip);
        case '6':
          return key(87, State::Skip);
        case '8':
          return key(88, State::Skip);
        case '9':
          return key(89, State::Skip);
        case '~':
          return key(82, State::Done);
        default:
          return State::Skip;
      }

    case State::Csi3:
      if (ch >= '1' && ch <= '4') return key(static_cast<std::uint8_t>(90 + ch - '1'), State::Skip);
      if (ch == '~') return key(83, State::Done);
      return State::Skip;

    case State::Skip:
    case State::Done:
      return State::Done;
  }
  return State::Done;
}

}  // namespace tavrix
