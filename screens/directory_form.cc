#include "screens/directory_form.h"

#include <array>

#include "screens/input_field.h"
#include "screens/screen_frame.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr std::uint8_t kGrey = 7;
constexpr std::uint8_t kLightCyan = 11;
constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kWhiteOnBlue = 31;

constexpr std::uint8_t kKeyEnter = 13;

constexpr std::string_view kDefaultSystemDir = "/tavrix/";

constexpr int kValueColumn = 30;
constexpr int kFieldWidth = 40;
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

// A directory as InstallPaths keeps it: at most the data files' 80 characters.
std::string Stored(std::string_view path) {
  return std::string(path.substr(0, kMaxDirectoryLength));
}

void SetDefaults(InstallPaths& paths) {
  const std::string s(kDefaultSystemDir);
  paths.SystemDir = s;
  paths.DataDir = s + "data/";
  paths.MsgBaseDir = s + "msgs/";
  paths.SemaphoreDir = s + "semaphore/";
  paths.ThemeDir = s + "themes/";
  paths.LogsDir = s + "logs/";
}

void DrawForm(TOutput& out, const InstallPaths& paths) {
  out.WritePipeAt(19, kPromptRow, kGrey, 64,
                  "Press |08[|15F2|08] |07to begin install or |08[|15ESC|08] |07to Quit");
  for (int stop = kSystemStop; stop <= kLogsStop; ++stop) {
    const Field& field = kFields[static_cast<std::size_t>(stop - 1)];
    out.WriteAt(kValueColumn, FieldRow(stop), kWhite,
                PadRight(paths.*field.path, kFieldWidth, ' '));
  }
}

// Edits the field of one stop; false when the keyboard's input has ended.
bool EditField(FullScreen& screen, int stop) {
  std::string& path = screen.Paths.*kFields[static_cast<std::size_t>(stop - 1)].path;
  const auto typed =
      InputField(screen, kValueColumn, FieldRow(stop), kFieldWidth, kFieldWidth, path);
  if (!typed) return false;
  const std::string value = EndWithSlash(*typed);
  if (stop != kSystemStop) {
    path = Stored(value);
    return true;
  }
  // The other editable directories follow the system directory where they lie inside it.
  if (value != path) {
    InstallPaths& p = screen.Paths;
    for (std::string* moved : {&p.DataDir, &p.ThemeDir, &p.MsgBaseDir, &p.LogsDir}) {
      *moved = Stored(RebasePath(*moved, p.SystemDir, value));
    }
    p.SystemDir = Stored(value);
  }
  return true;
}

// Lights a button and reads one key into LastKey; false when the keyboard's input has ended.
bool PressButton(FullScreen& screen, int column, std::string_view name) {
  screen.Output.WriteAt(column, kPromptRow, kWhiteOnBlue, name);
  const std::optional<Key> key = NextKey(screen);
  if (!key) return false;
  screen.LastKey = key->code;
  return true;
}

}  // namespace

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
  SetDefaults(screen.Paths);

  int focus = kSystemStop;
  std::optional<FormOutcome> outcome;
  while (!outcome) {
    DrawForm(out, screen.Paths);
    bool alive = true;
    if (focus == kBeginButton) {
      alive = PressButton(screen, 26, "F2");
    } else if (focus == kQuitButton) {
      alive = PressButton(screen, 51, "ESC");
    } else {
      alive = EditField(screen, focus);
    }
    if (!alive) return FormOutcome::kInputEnded;

    switch (screen.LastKey) {
      case kKeyEnter:  // only a button reads Enter itself
        if (focus == kBeginButton) outcome = FormOutcome::kBegin;
        if (focus == kQuitButton) outcome = FormOutcome::kQuit;
        break;
      case kKeyCtrlS:
      case kKeyF2:
        outcome = FormOutcome::kBegin;
        break;
      case kKeyEsc:
        outcome = FormOutcome::kQuit;
        break;
      case kKeyUp:
        focus = focus == kSystemStop ? kQuitButton : focus - 1;
        break;
      case kKeyDown:
        focus = focus == kQuitButton ? kSystemStop : focus + 1;
        break;
      default:
        break;
    }
  }
  // A system directory from the form has at most 41 characters, so the derived ones fit.
  DeriveSystemSubdirectories(screen.Paths);
  return *outcome;
}

}  // namespace tavrix
