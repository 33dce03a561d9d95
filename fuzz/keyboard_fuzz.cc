// The keyboard object reading what a terminal might send, from a pipe whose writer has gone: it
// must decode every byte, notice the end and never wait for ever. Input: a flags byte (bit 0:
// DelIsBackspace), then the bytes typed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/input.h"
#include "support/fd.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "keyboard_fuzz: %s\n", what);
  std::abort();
}

// A pipe that holds `bytes` and whose writer has gone.
tavrix::UniqueFd Typed(const std::uint8_t* bytes, std::size_t count) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) Fail("pipe");
  tavrix::UniqueFd reader(ends[0]);
  tavrix::UniqueFd writer(ends[1]);
  if (!tavrix::WriteAll(writer.get(), bytes, count)) Fail("write");
  return reader;
}

// The same bytes read by name: the input ends within as many calls as by code, with kNone and
// nothing after it; without Esc, Del and NUL every byte is its own key, named or typed.
void ReadByName(const std::uint8_t* typed, std::size_t count, bool delIsBackspace) {
  const tavrix::UniqueFd reader = Typed(typed, count);
  tavrix::TInput input(reader.get(), reader.get());
  input.DelIsBackspace = delIsBackspace;
  std::vector<tavrix::Key> keys;
  for (;;) {
    const tavrix::Key key = input.ReadNamedKey();
    if (key.Name == tavrix::KeyName::kNone) break;
    keys.push_back(key);
    if (keys.size() > 3 * count + 4) Fail("the input never ended when read by name");
  }
  if (input.ReadNamedKey().Name != tavrix::KeyName::kNone) Fail("a named key after the end");
  bool plain = true;
  for (std::size_t i = 0; i < count; ++i) {
    plain = plain && typed[i] != 27 && typed[i] != 127 && typed[i] != 0;
  }
  if (!plain) return;
  if (keys.size() != count) Fail("a byte did not give one named key");
  for (std::size_t i = 0; i < count; ++i) {
    const tavrix::Key& key = keys[i];
    const bool typedKey =
        key.Name == tavrix::KeyName::kChar || key.Name == tavrix::KeyName::kControl;
    const std::uint8_t byte =
        typedKey ? static_cast<std::uint8_t>(key.Typed) : tavrix::TInput::ByteOfName(key.Name);
    if (byte != typed[i]) Fail("a byte changed when read by name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole input must fit the pipe, since nobody reads while it is written.
  constexpr std::size_t kPipeRoom = 65536;
  if (size == 0 || size > kPipeRoom) return 0;
  const bool delIsBackspace = data[0] & 1;
  const std::uint8_t* typed = data + 1;
  const std::size_t count = size - 1;

  const tavrix::UniqueFd reader = Typed(typed, count);

  // A pipe has no window size: the object starts with DelIsBackspace false.
  tavrix::TInput input(reader.get(), reader.get());
  if (input.DelIsBackspace) Fail("a pipe reported a window size");
  input.DelIsBackspace = delIsBackspace;

  // Every call while the input lives takes a raw byte or a queued key; a byte yields at most two
  // keys (a sequence of n bytes at most n). So the input ends within a bounded number of calls.
  std::vector<std::uint8_t> keys;
  const std::size_t limit = 3 * count + 4;
  while (input.Alive()) {
    keys.push_back(input.ReadKey());
    if (keys.size() > limit) Fail("the input never ended");
  }
  // What is still queued comes out, and then 0 for ever, without reading.
  for (int i = 0; i < 128; ++i) keys.push_back(input.ReadKey());
  for (int i = 0; i < 4; ++i) {
    if (input.ReadKey() != 0 || input.Alive()) Fail("keys after the end");
  }

  // Without Esc and Del every byte is its own key, in order, and the end reads as 0.
  bool plain = true;
  for (std::size_t i = 0; i < count; ++i) plain = plain && typed[i] != 27 && typed[i] != 127;
  if (plain) {
    for (std::size_t i = 0; i < count; ++i) {
      if (keys[i] != typed[i]) Fail("an ordinary byte changed");
    }
    for (std::size_t i = count; i < keys.size(); ++i) {
      if (keys[i] != 0) Fail("a key beyond the bytes typed");
    }
  }
  ReadByName(typed, count, delIsBackspace);
  return 0;
}
