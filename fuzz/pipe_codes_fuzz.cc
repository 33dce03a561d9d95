// WritePipeAt and its "|nn" colour codes. The output object writes into a pipe; the bytes that come
// out are read back as a terminal would (cursor moves, colour sequences, characters) and compared
// with a plain reading of the code rule: every character in its colour, the field's width, and
// the cursor and attribute given back afterwards.
//
// Input: column, row, attribute, width (two bytes), the attribute and the cursor column and row
// before the call, a flags byte (bit 0: UTF-8), then the text.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/output.h"
#include "fuzz/reference.h"
#include "support/fd.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "pipe_codes_fuzz: %s\n", what);
  std::abort();
}

std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

// A character byte as it reached the terminal, with the colour the terminal had then.
struct Shown {
  std::uint8_t attr;
  char byte;
  bool operator==(const Shown&) const = default;
};

// What a terminal makes of the output: colour sequences change its attribute (kept as a PC
// attribute byte), cursor sequences are collected, every other byte is shown.
struct Terminal {
  std::uint8_t attr = 7;
  std::vector<Shown> shown;
  std::vector<std::pair<int, int>> moves;  // (column, row) of each cursor sequence
  int sequences = 0;

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != 27) {
        shown.push_back({attr, bytes[i]});
        continue;
      }
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') Fail("a lone ESC in the output");
      std::size_t end = i + 2;
      while (end < bytes.size() &&
             (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
        ++end;
      }
      if (end >= bytes.size()) Fail("a sequence cut short");
      Sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
      ++sequences;
      i = end;
    }
  }

  void Sequence(std::string_view params, char command) {
    std::vector<int> values;
    std::size_t start = 0;
    for (;;) {
      const std::size_t semi = params.find(';', start);
      const std::string_view p = params.substr(start, semi - start);
      values.push_back(p.empty() ? 0 : std::atoi(std::string(p).c_str()));
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
    if (command == 'H') {
      if (values.size() != 2) Fail("a cursor move without two numbers");
      moves.push_back({values[1], values[0]});
      return;
    }
    if (command != 'm') Fail("an unexpected sequence");
    // ANSI colour digits in PC colour order.
    static constexpr int kPc[] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fg = attr % 16;
    int bg = attr / 16;
    for (int v : values) {
      if (v == 0) {
        fg = 7;
        bg = 0;
      } else if (v == 1) {
        fg |= 8;
      } else if (v == 5) {
        bg |= 8;
      } else if (v >= 30 && v <= 37) {
        fg = (fg & 8) | kPc[v - 30];
      } else if (v >= 40 && v <= 47) {
        bg = (bg & 8) | kPc[v - 40];
      } else {
        Fail("an unknown colour parameter");
      }
    }
    attr = static_cast<std::uint8_t>(bg * 16 + fg);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9 || size > 9 + 300) return 0;
  const int x = data[0] % 96;  // 0 and past 80: off the screen
  const int y = data[1] % 32;
  const std::uint8_t attr = data[2];
  const int width = static_cast<std::int16_t>(data[3] | data[4] << 8) % 512;
  const std::uint8_t savedAttr = data[5];
  const int savedX = 1 + data[6] % 80;
  const int savedY = 1 + data[7] % 25;
  const bool utf8 = data[8] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 9), size - 9);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) Fail("pipe");
  tavrix::UniqueFd reader(ends[0]);
  tavrix::UniqueFd writer(ends[1]);
  ::fcntl(reader.get(), F_SETFL, O_NONBLOCK);
  Terminal terminal;
  {
    tavrix::TOutput out(true, writer.get());
    if (out.ScreenWidth() != 80 || out.ScreenHeight() != 25) Fail("a pipe is not 80 x 25");
    if (utf8) out.SetCharset(tavrix::Charset::kUtf8);
    Drain(reader.get());  // the screen clearing of the constructor
    out.SetTextAttr(savedAttr);
    out.PlaceCursor(savedX, savedY);
    terminal.Feed(Drain(reader.get()));
    if (terminal.attr != savedAttr) Fail("the colour sequence missed the attribute");
    terminal.shown.clear();
    terminal.moves.clear();

    out.WritePipeAt(x, y, attr, width, text);
    const std::string sent = Drain(reader.get());
    if (out.TextAttr() != savedAttr || out.CursorX() != savedX || out.CursorY() != savedY) {
      Fail("cursor or attribute not given back");
    }
    if (x < 1 || x > 80 || y < 1 || y > 25) {
      if (!sent.empty()) Fail("something was written off the screen");
      return 0;
    }
    // An ESC in the text would read as the start of a sequence.
    if (text.find('\x1b') != std::string_view::npos) return 0;
    terminal.Feed(sent);
  }

  // The plain reading: codes change the colour and print nothing; every other byte is put at
  // the next column (and dropped past the right edge) and counts against the width; the width
  // is filled with spaces in the last colour.
  std::vector<Shown> expected;
  const std::string_view s = text.substr(0, 255);
  std::uint8_t a = attr;
  int column = x;
  int left = width;
  auto put = [&](char ch) {
    if (column <= 80) {
      const std::string bytes =
          utf8 ? tavrix::CharToUTF8(static_cast<std::uint8_t>(ch)) : std::string(1, ch);
      for (char b : bytes) expected.push_back({a, b});
      ++column;
    }
    --left;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int code = s[i] == '|' ? tavrix::fuzz::ReferencePipeCode(s.substr(i + 1, 2)) : -1;
    if (code >= 16) {
      a = static_cast<std::uint8_t>((code - 16) * 16 + a % 16);
      i += 2;
    } else if (code >= 0) {
      a = static_cast<std::uint8_t>(a / 16 * 16 + code);
      i += 2;
    } else {
      put(s[i]);
    }
    if (left == 0) break;
  }
  while (left > 0) put(' ');

  if (terminal.shown != expected) Fail("the characters or their colours differ");
  if (terminal.moves.empty() || terminal.moves.front() != std::pair{x, y}) {
    Fail("the text did not start at its place");
  }
  if (terminal.moves.back() != std::pair{savedX, savedY}) Fail("the cursor did not come back");
  if (terminal.attr != savedAttr) Fail("the terminal's colour did not come back");
  return 0;
}
