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
    "Example: install extract msg_index* c:\\tavrix\\text",
};

constexpr std::string_view kReplaceUsage[] = {
    "",
    " Syntax: install replace <root Tavrix dir>",
    "Example: install replace c:\\tavrix",
};

constexpr std::string_view kAutoUsage[] = {
    "",
    " Syntax: install auto <root Tavrix dir> [options]",
    "Example: install auto c:\\tavrix",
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
    "  install replace c:\\tavrix",
    "  install extract userchat* c:\\tavrix\\text",
    "  install auto c:\\tavrix",
    "  install auto c:\\tavrix overwrite",
    "  install auto c:\\tavrix theme=c:\\tavrixthemes data=c:\\tavrixdata",
    "  install auto c:\\tavrix msgs=c:\\tavrixmsgs overwrite",
    "",
};

int PrintUsage(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) PrintLine(line);
  return 0;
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
    if (args.size() < 2) return PrintUsage(kExtractUsage);
    return ExtractMode(args[1], args.size() > 2 ? args[2] : std::string());
  }
  if (mode.find("REPLACE") != std::string::npos) {
    if (args.size() < 2) return PrintUsage(kReplaceUsage);
    return ReplaceMode(args[1]);
  }
  if (mode == "AUTO") {
    if (args.size() < 2) return PrintUsage(kAutoUsage);
    return AutoInstall(args);
  }
  return PrintUsage(kGeneralSyntax);
}

}  // namespace tavrix
