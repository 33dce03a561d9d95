// The full-screen installer on a pseudo-terminal that is its controlling terminal, stopped in the
// menu, the directory form, the text viewer and in the middle of the interactive installation's
// extraction: by a hang-up of the terminal (the window closed: the kernel sends SIGHUP) and by
// SIGTERM. It must end by that signal and at once; where the terminal outlives it, its mode must
// be given back; an installation in progress first removes everything it made.
#include <signal.h>
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "fault/fault_kit.h"
#include "testkit/files.h"
#include "testkit/screen_session.h"
#include "testkit/temp_dir.h"

namespace tavrix::fault {
namespace {

using screentest::InstallerSession;
using screentest::Screen;
using screentest::Shows;
using testkit::TempDir;
namespace keys = screentest::keys;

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
};

const Place kPlaces[] = {
    {"menu", InMenu},
    {"form", InForm},
    {"viewer", InViewer},
    {"extraction", Extracting},
};

// What the run left: nothing at all, before the installation and in its middle, which removes
// what it made before it ends.
void ExpectLeftOver(const TempDir& dir) {
  EXPECT_FALSE(testkit::Exists(dir / "bbs"));
}

TEST(TerminalFaults, HangUpOnEveryScreenLeavesNothingBehind) {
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
    ExpectLeftOver(dir);
  }
}

TEST(TerminalFaults, SigtermOnEveryScreenGivesTheTerminalBackAndLeavesNothing) {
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
    ExpectLeftOver(dir);
  }
}

}  // namespace
}  // namespace tavrix::fault
