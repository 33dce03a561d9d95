#include <gtest/gtest.h>

#include "testkit/test_package.h"

namespace tavrix {
namespace {

const char kExtractUsage[] =
    "\n"
    " Syntax: install extract filename_or_mask [destination directory]\n"
    "Example: install extract msg_index* c:\\tavrix\\text\n";
const char kReplaceUsage[] =
    "\n"
    " Syntax: install replace <root Tavrix dir>\n"
    "Example: install replace c:\\tavrix\n";
const char kAutoUsage[] =
    "\n"
    " Syntax: install auto <root Tavrix dir> [options]\n"
    "Example: install auto c:\\tavrix\n";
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
    "  install replace c:\\tavrix\n"
    "  install extract userchat* c:\\tavrix\\text\n"
    "  install auto c:\\tavrix\n"
    "  install auto c:\\tavrix overwrite\n"
    "  install auto c:\\tavrix theme=c:\\tavrixthemes data=c:\\tavrixdata\n"
    "  install auto c:\\tavrix msgs=c:\\tavrixmsgs overwrite\n"
    "\n";

struct UsageCase {
  std::vector<std::string> args;
  const char* expected;
};

// Too few arguments for a mode, or no mode word, print a usage text and end normally.
TEST(CommandLine, UsageTexts) {
  const UsageCase cases[] = {
      {{"extract"}, kExtractUsage},
      {{"Extract"}, kExtractUsage},
      {{"x-extract"}, kExtractUsage},       // the word may stand anywhere
      {{"extractreplace"}, kExtractUsage},  // extract is tested first
      {{"REPLACE"}, kReplaceUsage},
      {{"my_replace_"}, kReplaceUsage},
      {{"auto"}, kAutoUsage},
      {{"AuTo"}, kAutoUsage},
      {{"automatic", "/nowhere"}, kGeneralSyntax},  // auto must be the whole argument
      {{"xauto", "/nowhere"}, kGeneralSyntax},
      {{"help"}, kGeneralSyntax},
      {{""}, kGeneralSyntax},
  };
  testkit::TempDir dir;
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    testkit::RunResult run = testpkg::RunInstaller(dir.path(), c.args);
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(testkit::ListFiles(dir.path()).empty());
}

// Arguments beyond those a mode names are ignored; a mode's word with enough arguments runs
// the mode (its first line tells which).
TEST(CommandLine, DispatchesToModes) {
  testkit::TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  auto extract = testpkg::RunInstaller(dir.path(), {"EXTRACT", "nomatch*"});
  EXPECT_EQ(extract.out, "\nExtracting Mask: \"nomatch*\" to \"\"\n\nOperations complete\n");
  auto replace = testpkg::RunInstaller(dir.path(), {"replace", dir / "none", "extra"});
  EXPECT_EQ(replace.out, "\nSearching \"" + dir / "none" +
                             "/\" for files to replace...\n\nDirectory does not exist\n");
  auto autoRun = testpkg::RunInstaller(dir.path(), {"auto", dir.path()});
  EXPECT_EQ(autoRun.out, "\nTavrix automated installation\n\nInstall directory already exists: " +
                             dir.path() + "\n");
}

}  // namespace
}  // namespace tavrix
