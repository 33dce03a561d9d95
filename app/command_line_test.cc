#include <gtest/gtest.h>

#include "testkit/test_package.h"

namespace tavrix {
namespace {

const char kExtractUsage[] =
    "\n"
    " Syntax: install extract filename_or_mask [destination directory]\n"
    "Example: install extract \"msg_index*\" /opt/tavrix/text\n";
const char kReplaceUsage[] =
    "\n"
    " Syntax: install replace <root Tavrix dir>\n"
    "Example: install replace /opt/tavrix\n";
const char kAutoUsage[] =
    "\n"
    " Syntax: install auto <root Tavrix dir> [options]\n"
    "Example: install auto /opt/tavrix\n";
const char kGeneralSyntax[] =
    "\n"
    "Syntax:\n"
    "\n"
    "  install                         Begin full installation\n"
    "  install auto <root> [options]   Automated install to <root>\n"
    "  install replace <dir>           Replace system files in <dir> with latest\n"
    "  install extract <mask> <dir>    Extract file or mask into <dir>\n"
    "\n"
    "Examples:\n"
    "\n"
    "  install replace /opt/tavrix\n"
    "  install extract \"userchat*\" /opt/tavrix/text\n"
    "  install auto /opt/tavrix\n"
    "  install auto /opt/tavrix overwrite\n"
    "  install auto /opt/tavrix theme=/opt/tavrixthemes data=/opt/tavrixdata\n"
    "  install auto /opt/tavrix overwrite msgs=/opt/tavrixmsgs\n"
    "\n";

struct UsageCase {
  std::vector<std::string> args;
  std::string out, err;
  int exitCode;
};

// A request for help prints the general text; too few arguments for a mode, or no mode word,
// are a mistake: the usage text goes to standard error with exit code 2, and nothing is run.
TEST(CommandLine, UsageTexts) {
  const std::string general = kGeneralSyntax;
  const UsageCase cases[] = {
      {{"extract"}, "", kExtractUsage, 2},
      {{"Extract"}, "", kExtractUsage, 2},
      {{"x-extract"}, "", kExtractUsage, 2},       // the word may stand anywhere
      {{"extractreplace"}, "", kExtractUsage, 2},  // extract is tested first
      {{"REPLACE"}, "", kReplaceUsage, 2},
      {{"my_replace_"}, "", kReplaceUsage, 2},
      {{"auto"}, "", kAutoUsage, 2},
      {{"AuTo"}, "", kAutoUsage, 2},
      {{"help"}, general, "", 0},
      {{"--help"}, general, "", 0},
      {{"-h", "auto"}, general, "", 0},
      {{"HELP"}, general, "", 0},
      // auto must be the whole argument
      {{"automatic", "/nowhere"}, "", "Unknown command: automatic\n" + general, 2},
      {{"atuo", "/nowhere"}, "", "Unknown command: atuo\n" + general, 2},
      {{"xauto", "/nowhere"}, "", "Unknown command: xauto\n" + general, 2},
      {{"-help"}, "", "Unknown command: -help\n" + general, 2},
      {{""}, "", "Unknown command: \n" + general, 2},
  };
  testkit::TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  const testkit::Tree before = testkit::Snapshot(dir.path());
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    testkit::RunResult run = testpkg::RunInstaller(dir.path(), c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
  EXPECT_EQ(testkit::Snapshot(dir.path()), before);
}

// Arguments beyond those extract and replace name are ignored; a mode's word with enough
// arguments runs the mode (its first line tells which).
TEST(CommandLine, DispatchesToModes) {
  testkit::TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  auto extract = testpkg::RunInstaller(dir.path(), {"EXTRACT", "prompts.dat"});
  // Without a destination the files go to the current directory, which the heading names.
  EXPECT_EQ(extract.out, "\nExtracting Mask: \"prompts.dat\" to \"" + dir / "" +
                             "\"\n\nExtracting: prompts.dat" + std::string(62 - 11, ' ') +
                             "OK\n\nOperations complete\n");
  auto replace = testpkg::RunInstaller(dir.path(), {"replace", dir / "none", "extra"});
  EXPECT_EQ(replace.out, "\nSearching \"" + dir / "none" + "/\" for files to replace...\n\n");
  EXPECT_EQ(replace.err.substr(0, 25), "Directory does not exist\n");
  auto autoRun = testpkg::RunInstaller(dir.path(), {"auto", dir.path()});
  EXPECT_EQ(autoRun.out, "\nTavrix automated installation\n\n");
  EXPECT_EQ(autoRun.err.substr(0, 34), "Install directory already exists: ");
}

}  // namespace
}  // namespace tavrix
