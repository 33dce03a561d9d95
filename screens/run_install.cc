#include "screens/run_install.h"

#include "console/colours.h"
#include "console/typed_text.h"
#include "installer/ending_signals.h"
#include "installer/install_steps.h"
#include "installer/product.h"
#include "installer/run_installation.h"
#include "screens/fatal_error.h"
#include "screens/screen_frame.h"
#include "support/directory_lock.h"
#include "support/stop_signal.h"
#include "support/undo_log.h"

namespace tavrix {

namespace {

constexpr int kProgressColumn = 23;
constexpr int kProgressWidth = 45;
constexpr int kDirectoriesRow = 13;
constexpr int kFirstGroupRow = 14;
constexpr int kDataFilesRow = 19;

// Progress lines carry their own colour codes.
void DrawProgress(TOutput& out, int row, std::string_view line) {
  out.WritePipeAt(kProgressColumn, row, kGrey, kProgressWidth, line);
}

// Writes a line that holds a typed directory at the cursor and ends it: its characters as
// typed (console/typed_text.h), continued on the next row where they pass the right edge.
void WriteTypedLine(TOutput& out, std::string_view line) {
  const int width = out.ScreenWidth();
  do {
    std::size_t end = 0;
    for (int cells = 0; end < line.size();) {
      const std::size_t length = TypedCharLength(line, end, out.Utf8());
      const int charCells = out.Utf8() ? TypedCharCells(line, end, length) : 1;
      if (cells + charCells > width) break;
      cells += charCells;
      end += length;
    }
    out.WriteTypedAt(1, out.CursorY(), out.TextAttr(), line.substr(0, end), width);
    out.WriteLine("");
    line.remove_prefix(end);
  } while (!line.empty());
}

}  // namespace

std::string ShellWord(std::string_view directory) {
  // The characters that a shell reads as something else than part of the name.
  if (directory.find_first_of(" \t\n'\"\\$`!*?[]{}()<>|&;#~") == std::string_view::npos) {
    return std::string(directory);
  }
  std::string quoted = "'";
  for (char ch : directory) {
    if (ch == '\'') {
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

std::string ProgressLine(std::string_view text) {
  // 0xFB, the square-root sign, serves as the check mark.
  return "|08[|15\xFB|08] |07" + std::string(text) + "|08...";
}

Flow PrepareInstall(FullScreen& screen, ArchiveMap& map) {
  // A damaged package is refused while nothing has been made yet.
  if (auto failure = CheckPackage(kMsgUnableToFindArchive, &map)) {
    return FatalError(screen, failure->Message, failure->Reason);
  }
  return Flow::GoOn();
}

namespace {

// Holds a stop asked from outside for its lifetime; the stop takes effect at its end.
class SuspendHold {
 public:
  explicit SuspendHold(TOutput& out) : out_(out) { out_.HoldSuspend(true); }
  ~SuspendHold() { out_.HoldSuspend(false); }
  SuspendHold(const SuspendHold&) = delete;
  SuspendHold& operator=(const SuspendHold&) = delete;

 private:
  TOutput& out_;
};

// The full screen's progress: a line in the work area for each part, each group on a row of its
// own; the data files' line takes the last group's row.
class ScreenProgress : public InstallProgress {
 public:
  explicit ScreenProgress(TOutput& out) : out_(out) {}
  void MakingDirectories() override {
    DrawProgress(out_, kDirectoriesRow, ProgressLine("Creating directories"));
  }
  void ExtractingGroup(std::size_t index, const GroupStep& step) override {
    DrawProgress(out_, kFirstGroupRow + static_cast<int>(index), ProgressLine(step.ScreenText));
  }
  void UpdatingDataFiles() override {
    DrawProgress(out_, kDataFilesRow, ProgressLine("Updating data files"));
  }

 private:
  TOutput& out_;
};

// The installation's files, all or nothing: a failure or a signal removes what the run made.
// A signal then ends the program as it asks, with the terminal given back; a failure is shown
// with the removal.
Flow InstallFiles(FullScreen& screen, const ArchiveMap& map, DirectoryLock& lock) {
  std::optional<std::string> failure;
  bool removed = false;
  {
    DeferredEndingSignals signals;
    // A stop asked meanwhile waits for the end, so that no file is left half-written while the
    // process is stopped; a change of the window's size is drawn between pieces of the files.
    SuspendHold hold(screen.Output);
    SafePointWork repaint([&screen] { screen.Output.CheckWindow(); });
    UndoLog made;
    ScreenProgress progress(screen.Output);
    // Each directory must be new: the interactive installation never reuses one. The documents
    // are copied after the closing page.
    const InstallOptions options{
        .RefuseExisting = true, .CopyDocuments = false, .Utf8Terminal = screen.Output.Utf8()};
    if (auto stopped = RunInstallation(screen.Paths, map, lock, made, progress, options)) {
      failure = std::move(stopped->Message);
    }
    if (failure || StopSignal() != 0) removed = made.Undo();
    if (const int sig = StopSignal()) EndBySignal(sig);
  }
  if (failure) {
    return FatalError(screen, *failure, removed ? kMsgRemovedCreated : std::string_view());
  }
  return Flow::GoOn();
}

}  // namespace

int RunInstall(FullScreen& screen) {
  TOutput& out = screen.Output;
  ClearWorkArea(out);
  ArchiveMap map;
  if (Flow flow = PrepareInstall(screen, map); flow.Ended()) return *flow.ExitCode;
  // Nothing is made for an installation that cannot fit.
  if (auto shortage = CheckFreeSpace(screen.Paths, map)) {
    return *FatalError(screen, *shortage).ExitCode;
  }
  // Held to the end: the closing page still writes the documents.
  DirectoryLock lock;
  if (Flow flow = InstallFiles(screen, map, lock); flow.Ended()) return *flow.ExitCode;

  // Keys pressed while the installation ran, Ctrl-C among them, were ignored: they do not
  // answer a question that was not yet asked.
  DropTypedAhead(screen);
  out.WriteAt(23, 21, kLightCyan, "Installation completed.  Press any key.");
  // Ctrl-C is a key like any other here: the installation is done.
  if (!WaitForAnyKey(screen)) return kExitInputEnded;

  WipeScreen(out);
  const std::string closingPage[] = {
      "Switch to the Tavrix directory (" + ShellWord(screen.Paths.SystemDir) + ") and then:",
      "",
      "Please read the Wiki at " + std::string(kWikiHost) + " for installation",
      "instructions and notes on using Tavrix under Linux",
      "",
      "Type \"./tavrix -l\" to login (do this first to make your SysOp account)",
      "Type \"./tavrix -cfg\" to run the configuration utility",
      "",
      "Tavrix servers are started by running ./txd",
      "",
      "Enjoy!",
  };
  for (const std::string& line : closingPage) WriteTypedLine(out, line);
  CopyDocuments(screen.Paths);
  out.WriteLine("");
  out.WriteText("Press any key to close");
  if (!WaitForAnyKey(screen)) return kExitInputEnded;
  out.WriteLine("");
  return kExitDone;
}

}  // namespace tavrix
