#include "screens/text_viewer.h"

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/screen_session.h"
#include "testkit/temp_dir.h"

namespace tavrix {
namespace {

using screentest::InstallerSession;
using screentest::Screen;
using screentest::Step;
namespace keys = screentest::keys;

TEST(TextViewer, TopLineIsKeptWithinTheDocument) {
  struct Case {
    int top, count, expected;
  };
  const Case cases[] = {
      {1, 112, 1},     {0, 112, 1}, {-11, 112, 1}, {100, 112, 100},
      {101, 112, 100}, {5, 13, 1},  {1, 0, 1},     {7, 12, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClampTop(c.top, c.count), c.expected) << c.top << " of " << c.count;
  }
}

// The position is top / (count - 12) in per cent, halves rounded to the even neighbour; a file
// that fits on one page is at 100%.
TEST(TextViewer, PercentageRoundsHalvesToEven) {
  struct Case {
    int top, count, expected;
  };
  const Case cases[] = {
      {1, 112, 1},  {100, 112, 100}, {13, 112, 13}, {1, 13, 100},
      {1, 12, 100}, {1, 0, 100},     {1, 212, 0},  // 0.5
      {5, 212, 2},                                 // 2.5
      {7, 212, 4},                                 // 3.5
      {2, 15, 67},  {1, 100000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ViewerPercentage(c.top, c.count), c.expected) << c.top << " of " << c.count;
  }
}

// Line n of the 112-line document; a few lines carry release markers or are too long.
std::string DocumentLine(int n) {
  switch (n) {
    case 3:
      return "   <ALPHA 1.12 A47>";
    case 4:
      return "   <STABLE 1.11>";
    case 5:
      return "  <ALPHA at the third character";
    case 6:
      return "    <STABLE at the fifth";
    case 7:
      return "   <alpha in lower case";
    case 8:
      return std::string(70, '-') + std::string(30, '+');
    case 100:
      return "   <STABLE 1.00>";
    default:
      return "line " + std::to_string(n);
  }
}

std::string Document(int lines) {
  std::string text;
  for (int n = 1; n <= lines; ++n) text += DocumentLine(n) + "\n";
  return text;
}

std::uint8_t MarkerAttr(const std::string& line) {
  if (line.compare(3, 6, "<ALPHA") == 0) return 9;
  if (line.compare(3, 7, "<STABLE") == 0) return 10;
  return 7;
}

// The viewer's text rows show `lines` from line `top` on (blank rows after the last line), its
// status row the percentage, and the bar `tenths` cells.
std::function<bool(const Screen&)> Shows(std::string name, int top, int count, int percentage,
                                         int tenths) {
  return [=](const Screen& s) {
    for (int k = 0; k < 13; ++k) {
      const int n = top + k;
      const std::string line = n <= count ? DocumentLine(n).substr(0, 79) : "";
      std::string shown = line + std::string(80 - line.size(), ' ');
      if (s.Text(1, 11 + k, 80) != shown) return false;
      if (!line.empty() &&
          s.Attrs(1, 11 + k, 80) != std::vector<std::uint8_t>(80, MarkerAttr(line))) {
        return false;
      }
    }
    const std::string status = "\xDC " + name + " ";
    if (s.Text(1, 25, static_cast<int>(status.size())) != status) return false;
    const std::string digits = std::to_string(percentage);
    const std::string position = " [" + std::string(3 - digits.size(), ' ') + digits + "%] ";
    if (s.Text(53, 25, 8) != position || s.Attrs(53, 25, 8) != std::vector<std::uint8_t>(8, 8)) {
      return false;
    }
    static const std::pair<char, std::uint8_t> kCells[10] = {
        {'\xB2', 1},  {'\xB0', 25}, {'\xB1', 25}, {'\xB2', 25}, {'\xDB', 25},
        {'\xB0', 27}, {'\xB1', 27}, {'\xB2', 27}, {'\xDB', 11}, {'\xDB', 15},
    };
    if (s.Text(64, 25, 2) != " [" || s.Text(76, 25, 2) != "] ") return false;
    for (int k = 1; k <= 10; ++k) {
      const auto [ch, attr] =
          k <= tenths ? kCells[k - 1] : std::pair<char, std::uint8_t>('\xB0', 8);
      if (s.Char(65 + k, 25) != static_cast<std::uint8_t>(ch) || s.Attr(65 + k, 25) != attr) {
        return false;
      }
    }
    return true;
  };
}

struct ViewerCase {
  const char* name;
  int whatsNewLines;  // -1: no whatsnew.txt
  int upgradeLines;
  std::vector<Step> steps;  // from the menu on "READ WHATS NEW"
};

// What the reader sees while paging through the documents from the menu.
TEST(TextViewer, PagingKeysMoveThroughTheDocumentsFromTheMenu) {
  const std::string enter(keys::kEnter), down(keys::kDown), up(keys::kUp), esc(keys::kEsc);
  auto menu = [](int selected) {
    return [selected](const Screen& s) { return screentest::ShowsMenu(s, selected); };
  };
  const ViewerCase cases[] = {
      {"a document of 112 lines",
       112,
       1,
       {
           {enter, Shows("whatsnew.txt", 1, 112, 1, 0), "the first page at 1%"},
           {std::string(keys::kEnd), Shows("whatsnew.txt", 100, 112, 100, 10), "End"},
           {up, Shows("whatsnew.txt", 99, 112, 99, 9), "Up from a full bar"},
           {std::string(keys::kHome), Shows("whatsnew.txt", 1, 112, 1, 0), "Home"},
           {std::string(keys::kPgDn), Shows("whatsnew.txt", 13, 112, 13, 1), "PgDn"},
           {std::string(keys::kRight) + down, Shows("whatsnew.txt", 26, 112, 26, 2),
            "Right and Down"},
           {std::string(keys::kLeft) + std::string(keys::kPgUp),
            Shows("whatsnew.txt", 2, 112, 2, 0), "Left and PgUp"},
           {std::string(keys::kPgUp) + "x", Shows("whatsnew.txt", 1, 112, 1, 0),
            "PgUp stops at the top"},
           {esc, menu(2), "Esc back to the menu"},
       }},
      {"a short document and an empty one",
       0,
       5,
       {
           {down + enter, Shows("upgrade.txt", 1, 5, 100, 10), "five lines"},
           {esc, menu(3), "back"},
           {up + enter, Shows("whatsnew.txt", 1, 0, 100, 10), "no lines"},
           {esc, menu(2), "back again"},
       }},
      {"an absent document",
       -1,
       1,
       {
           {enter,
            [](const Screen& s) {
              return s.Text(1, 15, 79).find("whatsnew.txt was not found.  Press any key.") !=
                         std::string::npos &&
                     s.Attr(40, 15) == 12;
            },
            "a line names the file"},
           {down, menu(2), "any key goes back to the menu"},
           {down, menu(3), "the menu goes on"},
       }},
  };
  for (const ViewerCase& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    if (c.whatsNewLines >= 0) testkit::WriteFile(dir / "whatsnew.txt", Document(c.whatsNewLines));
    testkit::WriteFile(dir / "upgrade.txt", Document(c.upgradeLines));
    InstallerSession session(dir.path());
    ASSERT_TRUE(screentest::AnswerCodepage(session, "1")) << session.screen().Dump();
    EXPECT_TRUE(screentest::RunSteps(session, c.steps));
  }
}

// No byte of a document acts on the terminal: ESC, BEL and the rest of the control bytes show as
// pictures in UTF-8 mode and as "?" otherwise; a UTF-8 document shows its characters in UTF-8
// mode, and its bytes as code page 437 characters in the other modes.
TEST(TextViewer, ControlBytesAndUtf8Documents) {
  using namespace std::string_literals;
  const std::string document =
      "esc\x1b]2J bel\x07 nul\x00 del\x7f tab\t.\n"
      "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC end\n"s;
  struct Case {
    const char* name;
    const char* answer;  // to the code-page question
    Screen::Charset charset;
    std::vector<std::uint32_t> first;  // the first line's cells from column 4
  };
  const Case cases[] = {
      {"UTF-8 mode", "2", Screen::Charset::kUtf8, {0x2190, ']',    '2',    'J', ' ',    'b', 'e',
                                                   'l',    0x2022, ' ',    'n', 'u',    'l', ' ',
                                                   ' ',    'd',    'e',    'l', 0x2302, ' ', 't',
                                                   'a',    'b',    0x25CB, '.'}},
      {"code page 437 mode", "1", Screen::Charset::kCp437, {'?', ']', '2', 'J', ' ', 'b', 'e',
                                                            'l', '?', ' ', 'n', 'u', 'l', '?',
                                                            ' ', 'd', 'e', 'l', '?', ' ', 't',
                                                            'a', 'b', '?', '.'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "whatsnew.txt", document);
    InstallerSession::Options options;
    options.cwd = dir.path();
    options.charset = c.charset;
    InstallerSession session(options);
    ASSERT_TRUE(screentest::AnswerCodepage(session, c.answer)) << session.screen().Dump();
    const std::size_t before = session.Received().size();
    session.Type(keys::kEnter);
    ASSERT_TRUE(session.WaitFor([](const Screen& s) { return s.Text(1, 12, 3) == "caf"; }))
        << session.screen().Dump();
    session.Settle();
    const std::string sent = session.Received().substr(before);
    // The screens themselves send no operating system command (ESC "]"), BEL, tab or DEL.
    for (const std::string control : {"\x1b]", "\x07", "\t", "\x7f"}) {
      EXPECT_EQ(sent.find(control), std::string::npos) << "sent to the terminal";
    }
    EXPECT_EQ(sent.find('\0'), std::string::npos) << "NUL sent to the terminal";
    const Screen& s = session.screen();
    EXPECT_EQ(s.Text(1, 11, 3), "esc");
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(s.CodePoint(4 + static_cast<int>(i), 11), c.first[i]) << "first line, cell " << i;
    }
    if (c.charset == Screen::Charset::kUtf8) {
      // The ideographs take two cells each.
      EXPECT_EQ(s.CodePoint(4, 12), 0xE9u);
      EXPECT_EQ(s.CodePoint(6, 12), 0x65E5u);
      EXPECT_EQ(s.CodePoint(8, 12), 0x672Cu);
      EXPECT_EQ(s.Text(10, 12, 4), " end");
    } else {
      // Each byte of the UTF-8 text is a code page 437 character.
      EXPECT_EQ(s.Text(4, 12, 3), "\xC3\xA9 ");
    }
  }
}

}  // namespace
}  // namespace tavrix
