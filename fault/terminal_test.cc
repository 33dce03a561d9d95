// The full-screen installer on a pseudo-terminal that is its controlling terminal, stopped in the
// menu, the directory form, the text viewer and in the middle of the interactive installation's
// extraction: by a hang-up of the terminal (the window closed: the kernel sends SIGHUP) and by
// SIGTERM. It must end by that signal and at once; where the terminal outlives it, its mode must
// be given back; what the installation wrote before stays, the file it was writing is removed,
// and nothing comes after it.
#include <signal.h>
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "fault/fault_kit.h"
#include "testkit/screen_session.h"

namespace tavrix::fault {
namespace {

using screentest::InstallerSession;
using screentest::Screen;
using testkit::TempDir;
namespace keys = screentest::keys;

bool Shows(const Screen& s, int col, int row, std::string_view text) {
  return s.Text(col, row, static_cast<int>(text.size())) == text;
}

bool InMenu(InstallerSession& s, const TempDir&) {
  return screentest::AnswerCodepage(s, "1");
}

bool InForm(InstallerSession& s, const TempDir& d) {
  return InMenu(s, d) && screentest::OpenForm(s);
}

bool InViewer(InstallerSession& s, const TempDir& d) {
  if (!InMenu(s, d)) return false;
  s.Type(keys::kEnter);
  return s.WaitFor([](const Screen& sc) { return Shows(sc, 1, 25, "\xDC whatsnew.txt "); });
}

// Begins the installation into dir/bbs and waits until the big program is being written.
bool Extracting(InstallerSession& s, const TempDir& d) {
  if (!InForm(s, d) || !screentest::TypeSystemDir(s, d / "bbs")) return false;
  s.Type(keys::kF2);
  return s.WaitFor([&](const Screen&) { return OpenFileSize(d / "bbs") > 64 << 10; });
}

struct Place {
  const char* name;
  std::function<bool(InstallerSession&, const TempDir&)> reach;
  bool installs;
};

const Place kPlaces[] = {
    {"menu", InMenu, false},
    {"form", InForm, false},
    {"viewer", InViewer, false},
    {"extraction", Extracting, true},
};

// What the run left: before the installation nothing at all; in its middle the directories and
// txd, and nothing of tavrix, whose new file the signal removed, nor of the entries after it.
void ExpectLeftOver(const TempDir& dir, bool installs) {
  if (!installs) {
    EXPECT_FALSE(testkit::Exists(dir / "bbs"));
    return;
  }
  Tree expected;
  for (const std::string& d : InstallDirectories()) expected[d] = Directory();
  expected["txd"] = File(kSparseTxd, 0777);
  EXPECT_EQ(Snapshot(dir / "bbs"), expected);
}

TEST(TerminalFaults, HangUp) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    TempDir dir;
    WriteSparsePackage(dir.path());
    InstallerSession session(dir.path());
    ASSERT_TRUE(place.reach(session, dir)) << session.screen().Dump();
    session.HangUp();
    const auto ending = session.WaitForEnd();
    ASSERT_TRUE(ending.ended) << "still running after the hang-up";
    EXPECT_EQ(ending.signal, SIGHUP);
    ExpectLeftOver(dir, place.installs);
  }
}

TEST(TerminalFaults, Sigterm) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    TempDir dir;
    WriteSparsePackage(dir.path());
    InstallerSession session(dir.path());
    ASSERT_TRUE(place.reach(session, dir)) << session.screen().Dump();
    EXPECT_FALSE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));
    session.Signal(SIGTERM);
    const auto ending = session.WaitForEnd();
    ASSERT_TRUE(ending.ended) << "still running after SIGTERM";
    EXPECT_EQ(ending.signal, SIGTERM);
    EXPECT_TRUE(screentest::SameMode(session.CurrentMode(), session.InitialMode()));
    ExpectLeftOver(dir, place.installs);
  }
}

}  // namespace
}  // namespace tavrix::fault
