#include "console/input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "support/fd.h"
#include "testkit/terminal_fds.h"

namespace tavrix {

// Failures show a key by its name's number and its byte.
void PrintTo(const Key& key, std::ostream* os) {
  *os << "{" << static_cast<int>(key.Name) << ", " << static_cast<int>(key.Typed) << "}";
}

namespace {

using screentest::Pipe;
using screentest::Pty;
using Keys = std::vector<int>;

// Keys typed into a pipe: no terminal, so DelIsBackspace starts false.
class PipeInput : public ::testing::Test {
 protected:
  void Type(const std::string& bytes) {
    ASSERT_TRUE(WriteAll(pipe.writer.get(), bytes.data(), bytes.size()));
  }

  Keys Read(std::size_t count) {
    Keys keys;
    while (keys.size() < count) keys.push_back(input.ReadKey());
    return keys;
  }

  // The keys that `bytes` give, and nothing after them: a following "Z" is the next key.
  Keys KeysOf(const std::string& bytes, std::size_t count) {
    Type(bytes);
    Keys keys = Read(count);
    Type("Z");
    keys.push_back(input.ReadKey());
    return keys;
  }

  Pipe pipe = Pipe::Open();
  TInput input{pipe.reader.get(), pipe.reader.get()};
};

// Keys typed ahead are dropped, whether already decoded, read but not decoded, or still in the
// pipe; the caller learns whether Ctrl-Z was among them.
TEST_F(PipeInput, DiscardTypedAheadTellsOfTheKeptByte) {
  struct Case {
    const char* name;
    std::string before;  // typed, then one key read
    std::string after;   // typed after that read
    bool found;
  };
  const Case cases[] = {
      {"nothing of it", "ab", "cd", false},
      {"in the bytes read with the first key", "a\x1a", "", true},
      {"still in the pipe", "a", "bc\x1a", true},
      {"the key just read does not count", "\x1a", "b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type(c.before);
    input.ReadKey();
    if (!c.after.empty()) Type(c.after);
    EXPECT_EQ(input.DiscardTypedAhead(26), c.found);
    Type("Z");
    EXPECT_EQ(input.ReadKey(), 'Z') << "all dropped";
  }
}

TEST_F(PipeInput, EverySequenceGivesItsKeys) {
  struct Case {
    std::string bytes;
    Keys keys;
  };
  const std::string esc = "\x1b";
  std::vector<Case> cases = {
      // Ordinary bytes.
      {"a", {'a'}},
      {"\r", {13}},
      {"\t", {9}},
      {"\b", {8}},
      {std::string(1, '\0'), {0}},
      {"\xc3\xa9", {0xC3, 0xA9}},
      // SS3.
      {esc + "OA", {0, 72}},
      {esc + "OB", {0, 80}},
      {esc + "OC", {0, 77}},
      {esc + "OD", {0, 75}},
      {esc + "OF", {0, 79}},
      {esc + "OH", {0, 71}},
      {esc + "OP", {0, 59}},
      {esc + "OQ", {0, 60}},
      {esc + "OR", {0, 61}},
      {esc + "OS", {0, 62}},
      {esc + "Ox", {0}},
      // CSI and a letter.
      {esc + "[@", {0, 82}},
      {esc + "[A", {0, 72}},
      {esc + "[B", {0, 80}},
      {esc + "[C", {0, 77}},
      {esc + "[D", {0, 75}},
      {esc + "[F", {0, 79}},
      {esc + "[G", {0, 81}},
      {esc + "[H", {0, 71}},
      {esc + "[I", {0, 73}},
      {esc + "[K", {0, 79}},
      {esc + "[L", {0, 82}},
      {esc + "[U", {0, 81}},
      {esc + "[V", {0, 73}},
      {esc + "[W", {0, 133}},
      {esc + "[X", {0, 134}},
      {esc + "[Y", {0, 84}},
      {esc + "[Z", {0, 15}},  // Shift-Tab
      {esc + "[i", {0, 135}},
      {esc + "[j", {0, 136}},
      {esc + "[u", {0, 137}},
      {esc + "[v", {0, 138}},
      // CSI, digits and "~".
      {esc + "[1~", {0, 71}},
      {esc + "[2~", {0, 82}},
      {esc + "[3~", {0, 83}},
      {esc + "[4~", {0, 79}},
      {esc + "[5~", {0, 73}},
      {esc + "[6~", {0, 81}},
      {esc + "[4x", {0, 79}},  // the byte after 4, 5 or 6 is dropped whatever it is
      {esc + "[12~", {0, 60}},
      {esc + "[15~", {0, 63}},
      {esc + "[17~", {0, 64}},
      {esc + "[18~", {0, 65}},
      {esc + "[19~", {0, 66}},
      {esc + "[20~", {0, 67}},
      {esc + "[21~", {0, 68}},
      {esc + "[23~", {0, 133}},
      {esc + "[24~", {0, 134}},
      {esc + "[25~", {0, 86}},
      {esc + "[26~", {0, 87}},
      {esc + "[28~", {0, 88}},
      {esc + "[29~", {0, 89}},
      {esc + "[31~", {0, 90}},
      {esc + "[32~", {0, 91}},
      {esc + "[33~", {0, 92}},
      {esc + "[34~", {0, 93}},
      {esc + "[11~", {0}},  // unknown: no key, all four bytes consumed
      {esc + "[22~", {0}},
      {esc + "[39~", {0}},
      {esc + "[15x", {0}},
      // CSI [ and a letter.
      {esc + "[[A", {0, 59}},
      {esc + "[[B", {0, 60}},
      {esc + "[[C", {0, 61}},
      {esc + "[[D", {0, 62}},
      {esc + "[[E", {0, 63}},
      {esc + "[[F", {0}},
      // Alt keys and Esc followed by a line feed.
      {esc + "x", {0, 45}},
      {esc + "q", {0, 16}},
      {esc + "p", {0, 25}},
      {esc + "a", {0, 30}},
      {esc + "l", {0, 38}},
      {esc + "z", {0, 44}},
      {esc + "m", {0, 50}},
      {esc + "1", {0, 120}},
      {esc + "0", {0, 129}},
      {esc + "-", {0, 130}},
      {esc + "=", {0, 131}},
      {esc + "\n", {10}},
      // Mouse wheel reports: button byte, column, row.
      {esc + "[M\x60!!", {0, 72}},
      {esc + "[M\x61!!", {0, 80}},
      {esc + "[M\x70!!", {0, 72}},  // with Ctrl held
      {esc + "[M !!", {0}},         // a button press gives no key
      // Unknown sequences: their bytes as ordinary keys, the last byte first.
      {esc + "A", {'A', 27}},
      {esc + "[E", {'E', '[', 27}},
      {esc + "[J", {'J', '[', 27}},
      {esc + esc, {27, 27}},
      // Delete from a terminal that sends 127 for it.
      {"\x7f", {0, 83}},
  };
  for (char letter = 'N'; letter <= 'T'; ++letter) {
    cases.push_back({esc + "[" + letter, {0, 60 + letter - 'N'}});
  }
  for (char letter = 'a'; letter <= 'h'; ++letter) {
    cases.push_back({esc + "[" + letter, {0, 86 + letter - 'a'}});
  }
  for (char letter = 'k'; letter <= 't'; ++letter) {
    cases.push_back({esc + "[" + letter, {0, 94 + letter - 'k'}});
  }
  for (const Case& c : cases) {
    Keys expected = c.keys;
    expected.push_back('Z');
    EXPECT_EQ(KeysOf(c.bytes, c.keys.size()), expected) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(PipeInput, DelIsBackspaceTurnsByte127IntoBackspace) {
  EXPECT_FALSE(input.DelIsBackspace);
  input.DelIsBackspace = true;
  EXPECT_EQ(KeysOf("\x7f", 1), (Keys{8, 'Z'}));
}

TEST_F(PipeInput, AnEscNothingFollowsIsTheEscKey) {
  Type("\x1b");
  EXPECT_EQ(input.ReadKey(), 27);
  // A byte that comes after the wait is a key of its own, not an Alt key.
  Type("x");
  EXPECT_EQ(input.ReadKey(), 'x');

  // A sequence cut short queues nothing; what comes later is read as ordinary keys.
  Type("\x1b[");
  EXPECT_EQ(input.ReadKey(), 0);
  Type("A");
  EXPECT_EQ(input.ReadKey(), 'A');
}

// More bytes than the 256-byte ring holds, with a sequence across the ring's end.
TEST_F(PipeInput, LongBurstsArriveWholeAndInOrder) {
  std::string burst;
  for (int i = 0; i < 254; ++i) burst += static_cast<char>('a' + i % 26);
  burst += "\x1b[A";
  for (int i = 0; i < 400; ++i) burst += static_cast<char>('A' + i % 26);
  Type(burst);
  Keys expected;
  for (int i = 0; i < 254; ++i) expected.push_back('a' + i % 26);
  expected.push_back(0);
  expected.push_back(72);
  for (int i = 0; i < 400; ++i) expected.push_back('A' + i % 26);
  EXPECT_EQ(Read(expected.size()), expected);
}

// Each key by its name, whatever bytes stand for it: a typed byte that equals a scan code stays
// a typed byte, and an Alt key whose scan code is a control byte stays an Alt key.
TEST_F(PipeInput, NamedKeysNeverMixBytesWithScanCodes) {
  using enum KeyName;
  struct Case {
    std::string bytes;
    std::vector<Key> keys;
  };
  const std::string esc = "\x1b";
  const Case cases[] = {
      {"<H", {{kChar, '<'}, {kChar, 'H'}}},  // the bytes of F2's and Up's scan codes
      {esc + "r\x13", {{kAlt, 'r'}, {kCtrlS}}},
      {esc + "n" + esc + "=", {{kAlt, 'n'}, {kAlt, '='}}},
      {"\r\t\b\x03\x0c\x1a", {{kEnter}, {kTab}, {kBackspace}, {kCtrlC}, {kCtrlL}, {kCtrlZ}}},
      {esc + esc, {{kEsc}, {kEsc}}},
      {"\x01\n", {{kControl, '\x01'}, {kControl, '\n'}}},
      {"\xc3\xa9", {{kChar, '\xc3'}, {kChar, '\xa9'}}},
      {esc + "[A" + esc + "[B" + esc + "[D" + esc + "[C", {{kUp}, {kDown}, {kLeft}, {kRight}}},
      {esc + "[1~" + esc + "[4~" + esc + "[5~" + esc + "[6~", {{kHome}, {kEnd}, {kPgUp}, {kPgDn}}},
      {esc + "[2~" + esc + "[3~" + esc + "[Z", {{kInsert}, {kDelete}, {kShiftTab}}},
      {"\x7f", {{kDelete}}},  // DelIsBackspace is false on a pipe
      {esc + "OP" + esc + "[12~" + esc + "[21~" + esc + "[24~", {{kF1}, {kF2}, {kF10}, {kF12}}},
      {esc + "[Y" + esc + "[34~" + esc + "[i", {{kShiftF1}, {kShiftF10}, {kShiftF11}}},
      {esc + "[k" + esc + "[t" + esc + "[v", {{kCtrlF1}, {kCtrlF10}, {kCtrlF12}}},
      // No key: passed over, the next key comes instead.
      {std::string(1, '\0') + esc + "[11~" + esc + "[M !!", {}},
  };
  for (const Case& c : cases) {
    Type(c.bytes + "Z");
    std::vector<Key> keys;
    for (std::size_t i = 0; i <= c.keys.size(); ++i) keys.push_back(input.ReadNamedKey());
    std::vector<Key> expected = c.keys;
    expected.push_back({kChar, 'Z'});
    EXPECT_EQ(keys, expected) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(PipeInput, NamedKeysEndWithTheInput) {
  Type("a\x1b[B");
  pipe.writer.reset();
  EXPECT_EQ(input.ReadNamedKey(), (Key{KeyName::kChar, 'a'}));
  EXPECT_EQ(input.ReadNamedKey(), Key{KeyName::kDown}) << "keys typed before the end still come";
  EXPECT_EQ(input.ReadNamedKey(), Key{KeyName::kNone});
  EXPECT_EQ(input.ReadNamedKey(), Key{KeyName::kNone});
}

TEST_F(PipeInput, DiscardTypedAheadFindsANamedKey) {
  Type("a\x1a");
  EXPECT_TRUE(input.DiscardTypedAhead(KeyName::kCtrlZ));
  Type("b");
  EXPECT_FALSE(input.DiscardTypedAhead(KeyName::kCtrlZ));
}

TEST(InputEnd, EndOfInputEndsTheWaitAndAliveTurnsFalse) {
  Pipe pipe = Pipe::Open();
  TInput input(pipe.reader.get(), pipe.reader.get());
  ASSERT_TRUE(WriteAll(pipe.writer.get(), "a\x1b[B", 4));
  pipe.writer.reset();
  EXPECT_EQ(input.ReadKey(), 'a');
  EXPECT_EQ(input.ReadKey(), 0);
  EXPECT_EQ(input.ReadKey(), 80) << "keys typed before the end are still handed out";
  EXPECT_TRUE(input.Alive());
  EXPECT_EQ(input.ReadKey(), 0);
  EXPECT_FALSE(input.Alive());

  // From now on ReadKey answers without reading: a descriptor that would block is not touched.
  Pipe quiet = Pipe::Open();
  ASSERT_GE(::dup2(quiet.reader.get(), pipe.reader.get()), 0);
  auto later = std::async(std::launch::async, [&input] { return input.ReadKey(); });
  const bool answered = later.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!answered) {
    WriteAll(quiet.writer.get(), "x", 1);  // lets the blocked call return, so the test can end
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(later.get(), 0);
  EXPECT_FALSE(input.Alive());
}

TEST(InputEnd, AHangUpOfTheTerminalSetsAliveFalse) {
  Pty pty = Pty::Open(80, 25);
  pty.MakeRaw();
  TInput input(pty.slave.get(), pty.slave.get());
  pty.Type("k");
  EXPECT_EQ(input.ReadKey(), 'k');
  EXPECT_TRUE(input.Alive());
  pty.master.reset();
  EXPECT_EQ(input.ReadKey(), 0);
  EXPECT_FALSE(input.Alive());
  EXPECT_EQ(input.ReadKey(), 0);
  EXPECT_EQ(input.ReadKey(), 0);
}

// A change of the window's size wakes the wait for a key: the callback runs (the output object
// repaints there), and the wait goes on for the key itself.
TEST(InputWake, TheWaitForAKeyWakesAndGoesOn) {
  Pty pty = Pty::Open(80, 25);
  pty.MakeRaw();
  Pipe wake = Pipe::Open();
  TInput input(pty.slave.get(), pty.slave.get());
  int woken = 0;
  input.WakeOn(wake.reader.get(), [&] {
    char byte = 0;
    ASSERT_EQ(::read(wake.reader.get(), &byte, 1), 1);
    // Typed while the callback runs: the wait that follows finds it.
    if (++woken == 2) pty.Type("k");
  });
  ASSERT_TRUE(WriteAll(wake.writer.get(), "ww", 2));
  EXPECT_EQ(input.ReadKey(), 'k');
  EXPECT_EQ(woken, 2);
}

TEST(InputDelIsBackspace, SetWhenTheWindowSizeQuerySucceedsWithASize) {
  struct Case {
    int cols, rows;
    bool expected;
  };
  for (const Case& c : {Case{80, 25, true}, Case{1, 1, true}, Case{0, 0, false}, Case{80, 0, false},
                        Case{0, 25, false}}) {
    Pty pty = Pty::Open(c.cols, c.rows);
    TInput input(pty.slave.get(), pty.slave.get());
    EXPECT_EQ(input.DelIsBackspace, c.expected) << c.cols << "x" << c.rows;
  }
  Pipe pipe = Pipe::Open();
  TInput input(pipe.reader.get(), pipe.writer.get());
  EXPECT_FALSE(input.DelIsBackspace) << "a pipe has no window size";
}

TEST(InputAltScanCode, FollowsTheKeyboardRowsThenTheDigitRow) {
  const std::string keys = "qwertyuiopasdfghjklzxcvbnm1234567890-=";
  const Keys codes = {16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  30,  31, 32,
                      33,  34,  35,  36,  37,  38,  44,  45,  46,  47,  48,  49, 50,
                      120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(TInput::AltScanCode(keys[i]), codes[i]) << keys[i];
  }
  for (char other : {'A', 'Q', '!', ' ', '\0'}) {
    EXPECT_EQ(TInput::AltScanCode(other), 0) << other;
  }
}

}  // namespace
}  // namespace tavrix
