#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"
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

// A request for help prints the general text, or after a mode's word that mode's text; too few
// arguments for a mode, or no mode word, are a mistake: the usage text goes to standard error with
// exit code 2, and nothing is run.
TEST(CommandLine, HelpOrTooFewArgumentsShowTheUsage) {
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
      // help after a mode's word: that mode's usage, nothing made
      {{"auto", "--help"}, kAutoUsage, "", 0},
      {{"auto", "-h", "overwrite"}, kAutoUsage, "", 0},
      {{"replace", "--HELP"}, kReplaceUsage, "", 0},
      {{"extract", "-h", "/nowhere"}, kExtractUsage, "", 0},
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

// A script that keeps standard output still sees every failure: progress on standard output,
// each failure and its reason on standard error, for each console mode.
TEST(CommandLine, FailuresGoToStandardError) {
  testkit::TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  ::mkdir((dir / "out").c_str(), 0755);
  ::mkdir((dir / "out/txd").c_str(), 0755);  // a directory where a file is to go
  testkit::WriteFile(dir / "file", "a plain file");
  const std::string autoHead = "\nTavrix automated installation\n\n";
  const std::string shownTxd = dir / "out/txd";
  const struct {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's directory
    std::string out, err;
  } kCases[] = {
      {"auto into an existing directory",
       {"auto", "@"},
       autoHead,
       "Install directory already exists: @\n"
       "Add overwrite after it to install into an existing directory\n"},
      {"auto through a plain file",
       {"auto", "@/file/bbs"},
       autoHead + "Base directory: @/file/bbs/\n\n",
       "Unable to create: @/file/bbs/\n  Not a directory\n"},
      {"auto with a file that cannot be written",
       {"auto", "@/out", "overwrite"},
       autoHead + "Base directory: @/out/\n\nExtracting: Root files\n",
       "Unable to extract file (disk full or access denied?)\n  Is a directory\n"
       "Removed what this installation had created\n"},
      {"replace of a plain file",
       {"replace", "@/file"},
       "\nSearching \"@/file/\" for files to replace...\n\n",
       "Directory does not exist\n  Not a directory\n"
       "Nothing was replaced: the installation is as it was\n"},
      {"replace without a data directory for prompts.dat",
       {"replace", "@/out"},
       "\nSearching \"@/out/\" for files to replace...\n\n\nOperations complete\n\n",
       "Data directory not found; prompts.dat not replaced\n"
       "Nothing was replaced: the installation is as it was\n"},
      {"extract into a missing directory",
       {"extract", "*", "@/missing"},
       "\nExtracting Mask: \"*\" to \"@/missing/\"\n",
       "Destination directory not found: @/missing/\n  No such file or directory\n"},
      {"extract of a mask that matches nothing",
       {"extract", "*.none", "@/out"},
       "\nExtracting Mask: \"*.none\" to \"@/out/\"\n",
       "No entry matches *.none\n"},
      {"extract with a file that cannot be written",
       {"extract", "txd", "@/out"},
       "\nExtracting Mask: \"txd\" to \"@/out/\"\n\nExtracting: " + shownTxd +
           std::string(62 - shownTxd.size(), ' ') + "ERROR\n\n\n\nOperations complete\n",
       "Error occured extracting file. Disk full or access denied?\n  Is a directory\n"},
  };
  auto at = [&dir](std::string text) {
    for (std::size_t p; (p = text.find('@')) != std::string::npos;) text.replace(p, 1, dir.path());
    return text;
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(at(arg));
    auto run = testpkg::RunInstaller(dir.path(), args);
    EXPECT_EQ(run.out, at(c.out));
    EXPECT_EQ(run.err, at(c.err));
    EXPECT_EQ(run.exitCode, 1);
  }
}

// On a terminal that shows both streams, the lines come in the order they were written: the
// heading before the refusal, the file's line before its failure.
TEST(CommandLine, BothStreamsKeepTheirOrder) {
  testkit::TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  ::mkdir((dir / "out").c_str(), 0755);
  ::mkdir((dir / "out/txd").c_str(), 0755);
  const std::string shownTxd = dir / "out/txd";
  const struct {
    std::vector<std::string> args;
    std::string merged;
  } kCases[] = {
      {{"auto", ""},
       "\nTavrix automated installation\n\nNo install directory given\n"
       "Give the directory to install into, as install auto /opt/tavrix\n"},
      {{"extract", "txd", dir / "out"},
       "\nExtracting Mask: \"txd\" to \"" + dir / "out/" + "\"\n\nExtracting: " + shownTxd +
           std::string(62 - shownTxd.size(), ' ') +
           "ERROR\n\nError occured extracting file. Disk full or access denied?\n"
           "  Is a directory\n\n\nOperations complete\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    testkit::RunOptions options;
    // The shell gives the installer one descriptor for both streams (under the emulator in a
    // cross build).
    options.argv = {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"};
    for (const std::string& arg : testkit::Emulator()) options.argv.push_back(arg);
    options.argv.push_back(testkit::InstallProgram());
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    options.cwd = dir.path();
    auto run = testkit::Run(options);
    EXPECT_EQ(run.out, c.merged);
    EXPECT_EQ(run.exitCode, 1);
  }
}

}  // namespace
}  // namespace tavrix
