#include "app/command_line.h"

#include <span>
#include <string_view>

#include "installer/console_out.h"
#include "installer/ending_signals.h"
#include "installer/modes.h"
#include "screens/main_menu.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr std::string_view kExtractUsage[] = {
    "",
    " Syntax: install extract filename_or_mask [destination directory]",
    "Example: install extract \"msg_index*\" /opt/tavrix/text",
};

constexpr std::string_view kReplaceUsage[] = {
    "",
    " Syntax: install replace <root Tavrix dir>",
    "Example: install replace /opt/tavrix",
};

constexpr std::string_view kAutoUsage[] = {
    "",
    " Syntax: install auto <root Tavrix dir> [options]",
    "Example: install auto /opt/tavrix",
};

constexpr std::string_view kGeneralSyntax[] = {
    "",
    "Syntax:",
    "",
    "  install                         Begin full installation",
    "  install auto <root> [options]   Automated install to <root>",
    "  install replace <dir>           Replace system files in <dir> with latest",
    "  install extract <mask> <dir>    Extract file or mask into <dir>",
    "",
    "Examples:",
    "",
    "  install replace /opt/tavrix",
    "  install extract \"userchat*\" /opt/tavrix/text",
    "  install auto /opt/tavrix",
    "  install auto /opt/tavrix overwrite",
    "  install auto /opt/tavrix theme=/opt/tavrixthemes data=/opt/tavrixdata",
    "  install auto /opt/tavrix overwrite msgs=/opt/tavrixmsgs",
    "",
};

// Exit code of a command line that names no work to do.
constexpr int kUsageError = 2;

// The usage text asked for, on standard output.
int PrintUsage(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) PrintLine(line);
  return 0;
}

// The usage text after a command line that cannot be run, on standard error.
int UsageError(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) PrintErrorLine(line);
  return kUsageError;
}

// "--help" or "-h", in any case.
bool IsHelpOption(const std::string& arg) {
  const std::string word = UpperCaseText(arg);
  return word == "--HELP" || word == "-H";
}

// A mode's word followed by a help option asks for that mode's usage: `install auto --help`
// must not install into a directory named "--help". A plain "help" there may be a file's or a
// directory's name.
bool ModeHelp(const std::vector<std::string>& args) {
  return args.size() >= 2 && IsHelpOption(args[1]);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args) {
  // For every path: each console mode and the full screen write files.
  EndingSignalGuard signals;
  if (args.empty()) return MainMenu();
  // The mode words may be given in any case; extract and replace may stand anywhere in the
  // first argument, auto must be the whole of it.
  const std::string mode = UpperCaseText(args[0]);
  if (mode.find("EXTRACT") != std::string::npos) {
    if (args.size() < 2) return UsageError(kExtractUsage);
    if (ModeHelp(args)) return PrintUsage(kExtractUsage);
    return ExtractMode(args[1], args.size() > 2 ? args[2] : std::string());
  }
  if (mode.find("REPLACE") != std::string::npos) {
    if (args.size() < 2) return UsageError(kReplaceUsage);
    if (ModeHelp(args)) return PrintUsage(kReplaceUsage);
    return ReplaceMode(args[1]);
  }
  if (mode == "AUTO") {
    if (args.size() < 2) return UsageError(kAutoUsage);
    if (ModeHelp(args)) return PrintUsage(kAutoUsage);
    return AutoInstall(args);
  }
  if (IsHelpOption(args[0]) || mode == "HELP") return PrintUsage(kGeneralSyntax);
  // A misspelt mode word must not pass for a request for help.
  PrintErrorLine("Unknown command: " + args[0]);
  return UsageError(kGeneralSyntax);
}

}  // namespace tavrix
