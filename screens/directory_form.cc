#include "screens/directory_form.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "console/colours.h"
#include "console/typed_text.h"
#include "installer/install_steps.h"
#include "screens/input_field.h"
#include "screens/screen_frame.h"
#include "support/directory_lock.h"
#include "support/files.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr int kValueColumn = 30;
constexpr int kFieldWidth = 40;
// A field holds as many characters as the data files hold bytes; whether a directory fits them
// (its absolute form, its bytes) is the check's to say.
constexpr int kFieldMaximum = static_cast<int>(kMaxDirectoryLength);
constexpr int kRefusalRow = 21;
constexpr int kRefusalWidth = 79;  // the work area's columns
constexpr int kPromptRow = 23;

// The focus stops in their order; the five fields come first.
enum Stop { kSystemStop = 1, kLogsStop = 5, kBeginButton = 6, kQuitButton = 7 };

struct Field {
  std::string InstallPaths::*path;
  std::string_view label;
  int labelColumn;  // the labels end at column 28
};

constexpr std::array<Field, 5> kFields{{
    {&InstallPaths::SystemDir, "System Directory", 13},
    {&InstallPaths::DataDir, "Data Directory", 15},
    {&InstallPaths::ThemeDir, "Theme Directory", 14},
    {&InstallPaths::MsgBaseDir, "Msg Base Directory", 11},
    {&InstallPaths::LogsDir, "Logs Directory", 15},
}};

int FieldRow(int stop) {
  return 14 + stop;
}

// The stop of a chosen directory's field.
int StopOf(std::string InstallPaths::*path) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i].path == path) return static_cast<int>(i) + 1;
  }
  return kSystemStop;
}

// The chosen directory whose field leads to `directory`: the one with the longest path that
// holds it, the system directory for the others.
std::string InstallPaths::*FieldHolding(const InstallPaths& paths, std::string_view directory) {
  std::string InstallPaths::*field = &InstallPaths::SystemDir;
  std::size_t longest = 0;
  for (const Field& f : kFields) {
    const std::string& path = paths.*f.path;
    if (path.size() > longest && directory.starts_with(path)) {
      field = f.path;
      longest = path.size();
    }
  }
  return field;
}

// The refusal's text in the line's width: a directory too long for it loses its middle, so that
// both the reason and the directory's end stay in sight.
std::string RefusalLine(const DirectoryRefusal& refusal) {
  const auto width = static_cast<std::size_t>(kRefusalWidth);
  std::string line = refusal.Message;
  const std::size_t at =
      refusal.Directory.empty() ? std::string::npos : line.find(refusal.Directory);
  if (line.size() > width && at != std::string::npos) {
    constexpr std::string_view kGap = "...";
    const std::size_t cut = line.size() - width + kGap.size();
    if (cut < refusal.Directory.size()) {
      const std::size_t head = (refusal.Directory.size() - cut) / 2;
      line.replace(at + head, cut, kGap);
    }
  }
  return line;
}

// Text that holds typed directories, centred in the refusal line by its characters: a UTF-8
// character is one cell.
void DrawRefusal(TOutput& out, const std::string& line) {
  out.WriteAt(1, kRefusalRow, kLightRed, std::string(kRefusalWidth, ' '));
  const auto characters = static_cast<int>(TypedCharStarts(line, out.Utf8()).size()) - 1;
  const int left = std::max(0, (kRefusalWidth - characters) / 2);
  out.WriteTypedAt(1 + left, kRefusalRow, kLightRed, line, kRefusalWidth - left);
}

// An existing system directory is refused; when another run is installing into it, that is the
// reason to give.
std::optional<DirectoryRefusal> LockedRoot(const DirectoryRefusal& refusal,
                                           const InstallPaths& absolute) {
  if (refusal.Field != &InstallPaths::SystemDir || !DirectoryExists(absolute.SystemDir)) {
    return std::nullopt;
  }
  DirectoryLock probe;
  if (probe.Take(absolute.SystemDir) != EWOULDBLOCK) return std::nullopt;
  return DirectoryRefusal{&InstallPaths::SystemDir, std::string(kMsgLocked) + absolute.SystemDir,
                          absolute.SystemDir};
}

void DrawForm(TOutput& out, const InstallPaths& paths, const std::string& refusalLine) {
  if (!refusalLine.empty()) DrawRefusal(out, refusalLine);
  out.WritePipeAt(19, kPromptRow, kGrey, 64,
                  "Press |08[|15F2|08] |07to begin install or |08[|15ESC|08] |07to Quit");
  for (int stop = kSystemStop; stop <= kLogsStop; ++stop) {
    const Field& field = kFields[static_cast<std::size_t>(stop - 1)];
    // A typed directory is shown as the field shows it: a UTF-8 character in one cell.
    out.WriteAt(kValueColumn, FieldRow(stop), kWhite, std::string(kFieldWidth, ' '));
    out.WriteTypedAt(kValueColumn, FieldRow(stop), kWhite, paths.*field.path, kFieldWidth);
  }
}

// Edits the field of one stop; gives the key that ended the edit, nothing when the keyboard's
// input has ended.
std::optional<KeyName> EditField(FullScreen& screen, int stop) {
  std::string& path = screen.Paths.*kFields[static_cast<std::size_t>(stop - 1)].path;
  const std::optional<FieldEdit> edit =
      InputField(screen, kValueColumn, FieldRow(stop), kFieldWidth, kFieldMaximum, path);
  if (!edit) return std::nullopt;
  const std::string& typed = edit->Text;
  // A field left empty (or blank) stays so, for the check to refuse by its name; a "/" added
  // to it would name the file system's root.
  const bool blank = typed.find_first_not_of(' ') == std::string::npos;
  const std::string value = blank ? typed : EndWithSlash(typed);
  if (stop != kSystemStop) {
    path = value;
    return edit->Ended;
  }
  // The other editable directories follow the system directory where they lie inside it; a
  // blank system directory leaves them where they are.
  if (blank) {
    path = value;
  } else if (value != path) {
    InstallPaths& p = screen.Paths;
    for (std::string* moved : {&p.DataDir, &p.ThemeDir, &p.MsgBaseDir, &p.LogsDir}) {
      *moved = RebasePath(*moved, p.SystemDir, value);
    }
    p.SystemDir = value;
  }
  return edit->Ended;
}

// Lights a button and reads one key; nothing when the keyboard's input has ended. Tab and
// Shift-Tab move the focus like Down and Up.
std::optional<KeyName> PressButton(FullScreen& screen, int column, std::string_view name) {
  screen.Output.WriteAt(column, kPromptRow, kWhiteOnBlue, name);
  const std::optional<Key> key = NextKey(screen);
  if (!key) return std::nullopt;
  switch (key->Name) {
    case KeyName::kTab:
      return KeyName::kDown;
    case KeyName::kShiftTab:
      return KeyName::kUp;
    default:
      return key->Name;
  }
}

}  // namespace

// Not AddSlash: a "\" at the end is part of the name here, and the directory still gets its "/".
std::string EndWithSlash(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

std::string RebasePath(std::string_view path, std::string_view oldSystemDir,
                       std::string_view newSystemDir) {
  std::string result(path);
  const std::size_t at = oldSystemDir.empty() ? std::string::npos : result.find(oldSystemDir);
  if (at != std::string::npos) result.replace(at, oldSystemDir.size(), newSystemDir);
  return result;
}

FormOutcome DirectoryForm(FullScreen& screen) {
  TOutput& out = screen.Output;
  ClearWorkArea(out);
  out.WriteAt(13, 13, kLightCyan, "Enter the directories where Tavrix should be installed:");
  for (int stop = kSystemStop; stop <= kLogsStop; ++stop) {
    const Field& field = kFields[static_cast<std::size_t>(stop - 1)];
    out.WriteAt(field.labelColumn, FieldRow(stop), kGrey, field.label);
  }
  // Every visit starts from the defaults: what was typed on an earlier, quit visit is gone.
  screen.Paths = DefaultPaths(kDefaultSystemDir);

  int focus = kSystemStop;
  std::string refusalLine;
  std::optional<FormOutcome> outcome;
  while (!outcome) {
    DrawForm(out, screen.Paths, refusalLine);
    std::optional<KeyName> key;
    if (focus == kBeginButton) {
      key = PressButton(screen, 26, "F2");
    } else if (focus == kQuitButton) {
      key = PressButton(screen, 51, "ESC");
    } else {
      key = EditField(screen, focus);
    }
    if (!key) return FormOutcome::kInputEnded;

    bool begin = false;
    switch (*key) {
      case KeyName::kEnter:  // only a button reads Enter itself
        begin = focus == kBeginButton;
        if (focus == kQuitButton) outcome = FormOutcome::kQuit;
        break;
      case KeyName::kCtrlS:
      case KeyName::kF2:
        begin = true;
        break;
      case KeyName::kEsc:
        outcome = FormOutcome::kQuit;
        break;
      case KeyName::kUp:
        focus = focus == kSystemStop ? kQuitButton : focus - 1;
        break;
      case KeyName::kDown:
        focus = focus == kQuitButton ? kSystemStop : focus + 1;
        break;
      default:
        break;
    }
    if (!begin) continue;
    // Whatever the installation would refuse is refused here, while the operator can still
    // correct it: the focus goes to the field to correct, with its text as typed.
    InstallPaths absolute;
    if (auto refusal = CheckNewDirectories(screen.Paths, absolute)) {
      if (auto locked = LockedRoot(*refusal, absolute)) refusal = locked;
      refusalLine = RefusalLine(*refusal);
      focus = StopOf(refusal->Field);
      continue;
    }
    if (const auto shortage = FindSpaceShortage(absolute, screen.Map)) {
      refusalLine = RefusalLine({nullptr, ShortageMessage(*shortage), shortage->Directory});
      focus = StopOf(FieldHolding(absolute, shortage->Directory));
      continue;
    }
    screen.Paths = absolute;
    return FormOutcome::kBegin;
  }
  DeriveSystemSubdirectories(screen.Paths);
  return *outcome;
}

}  // namespace tavrix
