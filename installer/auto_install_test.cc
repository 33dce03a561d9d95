/*
 * Runs the installer's automated mode as a separate process and checks its standard output,
 * standard error, exit code and the files it leaves. Each test writes the test package into a
 * TempDir, runs "auto" with a root and options, and compares the text exactly. Refusal and failure
 * cases take a Snapshot of the directory before the run and compare it afterwards, which shows
 * that nothing was made or that all of it was removed. Cases that need an unprivileged user or a
 * fixed umask build their argv themselves for testkit::Run; the others go through RunInstaller.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "archive/format.h"
#include "installer/data_layout.h"
#include "testkit/archive_builder.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"
#include "testkit/test_package.h"

namespace tavrix {
namespace {

using testkit::ArchiveBuilder;
using testkit::ReadFile;
using testkit::TempDir;
using testpkg::RunInstaller;

// Every run prints this heading first. A run refused before the paths are made absolute prints
// nothing else on standard output.
constexpr char kHeader[] = "\nTavrix automated installation\n\n";

// The base is expected with its trailing slash, because the installer prints the root after
// AddSlash. The six Extracting lines follow the test package's groups in the order the run reports
// them.
std::string SuccessOutput(const std::string& base) {
  return std::string(kHeader) + "Base directory: " + base + "\n\n" +
         "Extracting: Root files\nExtracting: Data files\nExtracting: Display files\n"
         "Extracting: Menu files\nExtracting: Script files\nExtracting: Documentation\n"
         "\nUpdating data files...\n\nInstallation complete\n";
}

// A whole installation: the directory tree, every group in its place with its modes, the
// theme file moved up, the documents copied and the data files pointing at the tree.
TEST(AutoInstall, InstallsWholePackage) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  // The root is passed without a slash, so comparing against s also checks that the slash is added
  // both in the output and in the recorded fields.
  const std::string s = dir / "bbs/";
  auto run = RunInstaller(dir.path(), {"auto", dir / "bbs"});
  EXPECT_EQ(run.out, SuccessOutput(s));
  EXPECT_EQ(run.exitCode, 0);

  // The installed tree must hold exactly the package's files, no more and no fewer.
  EXPECT_EQ(testkit::ListFiles(s), testpkg::InstalledFiles());
  // files/utils/ is the directory of a file base that fbases.dat lists.
  for (const char* d : {"logs", "msgs", "semaphore", "localqwk", "files/uploads", "files/utils",
                        "echomail/in", "echomail/in/unsecure", "echomail/out/primary"}) {
    // Each made directory, including nested echomail ones and a file base's directory, gets mode
    // 0755.
    EXPECT_EQ(testkit::FileMode(s + d), 0755u) << d;
  }
  // The package's programs must come out executable.
  for (const std::string& program : testpkg::ProgramNames()) {
    EXPECT_EQ(testkit::FileMode(s + program), 0755u) << program;
  }
  // Data files are not executable.
  EXPECT_EQ(testkit::FileMode(s + "tavrix.dat"), 0644u);
  EXPECT_EQ(ReadFile(s + "docs/whatsnew.txt"), "what is new\n");

  const std::string config = ReadFile(s + "tavrix.dat");
  // The configuration records the absolute root and the directories derived from it, each ending
  // in a slash.
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kSystemDir), s);
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kMsgBaseDir), s + "msgs/");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kEchomailOutDir),
            s + "echomail/out/primary/");
  // AutoInstall passes Utf8Terminal = true to RunInstallation, so this byte is set without asking.
  EXPECT_EQ(config[layout::config::kUtf8Terminal], 1) << "always 1 in automated installs";
  // The base lists inside data/ are rewritten as well as tavrix.dat: their directory fields point
  // into the new tree.
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(s + "data/mbases.dat"), 179), s + "msgs/");
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(s + "data/fbases.dat"), 640 + 424),
            s + "files/utils/");
}

// msgs=, data= and theme= move their directories; keys are case-blind, values trimmed.
TEST(AutoInstall, DirectoryOptionsMoveTheirDirectoriesWithKeysCaseBlind) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  // The options exercise the key and value handling. "MSGS=" checks that LowerCaseText makes the
  // key case-blind. "data= d " checks that TrimChar strips the blanks. "theme=t/" already ends in
  // a slash, so AddSlash must not double it.
  auto run = RunInstaller(dir.path(), {"auto", dir / "bbs/", "MSGS=" + dir / "m",
                                       "data= " + dir / "d" + " ", "theme=" + dir / "t/"});
  EXPECT_EQ(run.out, SuccessOutput(dir / "bbs/"));
  // None of the three directories exists, so no refusal is printed even without overwrite.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "d/prompts.dat"), "prompts v2");
  EXPECT_EQ(ReadFile(dir / "t/default/text/userchat.ans"), "chat");
  // The message base is made at its override and not at the default under the root.
  EXPECT_TRUE(testkit::Exists(dir / "m"));
  EXPECT_FALSE(testkit::Exists(dir / "bbs/msgs"));
  const std::string config = ReadFile(dir / "bbs/tavrix.dat");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kMsgBaseDir), dir / "m/");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kDataDir), dir / "d/");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kThemeDir), dir / "t/");
  // The moved data directory's mbases.dat records the moved message directory.
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(dir / "d/mbases.dat"), 179), dir / "m/");
}

struct RefusalCase {
  // Shown by SCOPED_TRACE when an expectation fails.
  const char* name;
  std::vector<std::string> args;  // after "auto"; "@" stands for the test's directory
  std::string err;                // "@" as in args
  // Empty for refusals that ReadOptions or the length check make before the "Base directory" line
  // is printed.
  std::string out = "";           // after the heading
  // When set, the installer runs as nobody, so permission denials come from the kernel rather than
  // being bypassed by root.
  bool asNobody = false;
};

// Every refusal comes before anything is made: the text on standard error, exit code 1, and the
// whole tree as it was.
TEST(AutoInstall, RefusalsComeBeforeAnythingIsMade) {
  // The advice line ReadOptions adds after "Unknown option". It starts with the newline that joins
  // it to the message.
  const std::string kUnknown = "\nOptions: overwrite, msgs=DIR, data=DIR, theme=DIR";
  const std::string kNoRoot =
      "No install directory given\nGive the directory to install into, as "
      "install auto /opt/tavrix";
  // The two lines for a key whose value is empty after trimming, including a key written without
  // "=".
  auto noDirectory = [](std::string key) {
    return "No directory given for " + key + "=\nWrite the directory after the \"=\", as " + key +
           "=DIR";
  };
  // The option messages show the directory after AddSlash but before it is made absolute.
  auto existing = [](std::string text, std::string key) {
    return text + "\nPut overwrite before " + key + "= to install into an existing directory";
  };
  // Refusals from UncreatableDirectory come after the absolute base has been printed, so these
  // cases expect this on standard output.
  auto based = [](std::string root) { return "Base directory: " + root + "\n\n"; };
  // "/" and 40 characters give 41; adding "/echomail/in/unsecure/" (22) gives the "@+63" in the
  // expected text.
  const std::string longRoot = "@/" + std::string(40, 'r');
  // Ordering facts these cases pin down: every option is checked for spelling before any directory
  // is looked at; overwrite covers only the options after it, but covers the root wherever it
  // stands; args[1] is always the root, even when it reads "overwrite"; a dangling link is not an
  // existing directory, yet making it fails with "File exists".
  const RefusalCase cases[] = {
      {"root exists",
       {"@/exists"},
       "Install directory already exists: @/exists\n"
       "Add overwrite after it to install into an existing directory"},
      {"msgs exists",
       {"@/new", "msgs=@/exists"},
       existing("Msgs directory already exists: @/exists/", "msgs")},
      {"data exists",
       {"@/new", "data=@/exists"},
       existing("Data directory already exists: @/exists/", "data")},
      {"theme exists",
       {"@/new", "theme=@/exists"},
       existing("Theme directory already exists: @/exists/", "theme")},
      {"overwrite after the option",
       {"@/new", "msgs=@/exists", "overwrite"},
       existing("Msgs directory already exists: @/exists/", "msgs")},
      {"empty root", {""}, kNoRoot},
      {"blank root", {"  \t "}, kNoRoot},
      {"empty root before options", {"", "overwrite", "msgs=@/m"}, kNoRoot},
      {"empty msgs", {"@/new", "msgs="}, noDirectory("msgs")},
      {"empty data after overwrite", {"@/new", "overwrite", "data="}, noDirectory("data")},
      {"blank theme", {"@/new", "theme=   "}, noDirectory("theme")},
      {"data without =", {"@/new", "DATA"}, noDirectory("data")},
      {"misspelt overwrite last",
       {"@/new", "msgs=@/m", "theme=@/t", "overwirte", "--overwrite"},
       "Unknown option: overwirte" + kUnknown},
      {"misspelt msgs first", {"@/new", "msg=@/m"}, "Unknown option: msg=@/m" + kUnknown},
      {"plural of theme",
       {"@/new", "overwrite", "themes=@/t"},
       "Unknown option: themes=@/t" + kUnknown},
      {"a key with a blank", {"@/new", "msgs =@/m"}, "Unknown option: msgs =@/m" + kUnknown},
      {"a misspelling reported before an existing directory",
       {"@/new", "msgs=@/exists", "overwirte"},
       "Unknown option: overwirte" + kUnknown},
      {"the root after overwrite", {"overwrite", "@/new"}, "Unknown option: @/new" + kUnknown},
      {"option too long",
       {"@/new", "overwrite", "theme=@/" + std::string(80, 't')},
       "Directory name too long (80 characters at most): @/" + std::string(80, 't') +
           "/ (@+82 "
           "characters)"},
      {"a derived directory too long",
       {longRoot},
       "Install directory too long: " + longRoot +
           "/echomail/in/unsecure/ takes @+63 characters "
           "(80 at most)"},
      {"under /proc",
       {"/proc/tavrix"},
       "Unable to create: /proc/tavrix/\n  Operation not permitted",
       based("/proc/tavrix/")},
      {"under /sys",
       {"/sys/tavrix/bbs"},
       "Unable to create: /sys/tavrix/bbs/\n  Operation not permitted",
       based("/sys/tavrix/bbs/")},
      {"an existing directory under /proc with overwrite",
       {"@/new", "overwrite", "data=/proc/self"},
       "Unable to write into: /proc/self/\n  Operation not permitted",
       based("@/new/")},
      {"msgs under /proc",
       {"@/new", "msgs=/proc/msgs"},
       "Unable to create: /proc/msgs/\n  Operation not permitted",
       based("@/new/")},
      {"through a plain file",
       {"@/file/bbs"},
       "Unable to create: @/file/bbs/\n  Not a directory",
       based("@/file/bbs/")},
      {"data through a plain file",
       {"@/new", "data=@/file/d"},
       "Unable to create: @/file/d/\n  Not a directory",
       based("@/new/")},
      {"a dangling link",
       {"@/dangling"},
       "Unable to create: @/dangling/\n  File exists",
       based("@/dangling/")},
      {"under /proc as nobody",
       {"/proc/tavrix"},
       "Unable to create: /proc/tavrix/\n  Operation not permitted",
       based("/proc/tavrix/"),
       true},
      {"under /sys as nobody",
       {"/sys/tavrix"},
       "Unable to create: /sys/tavrix/\n  Operation not permitted",
       based("/sys/tavrix/"),
       true},
      {"through a plain file as nobody",
       {"@/file/bbs"},
       "Unable to create: @/file/bbs/\n  Not a directory",
       based("@/file/bbs/"),
       true},
      {"a dangling link as nobody",
       {"@/dangling"},
       "Unable to create: @/dangling/\n  File exists",
       based("@/dangling/"),
       true},
      {"a parent without write permission as nobody",
       {"@/locked/bbs"},
       "Unable to create: @/locked/bbs/\n  Permission denied",
       based("@/locked/bbs/"),
       true},
      {"theme in a locked parent as nobody",
       {"@/shared/bbs", "theme=@/locked/t"},
       "Unable to create: @/locked/t/\n  Permission denied",
       based("@/shared/bbs/"),
       true},
  };
  // Each case gets a fresh directory, so one case's leftovers cannot affect the next.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testpkg::WritePackage(dir, testpkg::FullPackage());
    // The test directory is opened up so that the nobody cases can reach the package and the
    // fixtures.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ::mkdir((dir / "exists").c_str(), 0755);
    ::mkdir((dir / "locked").c_str(), 0555);
    ::mkdir((dir / "shared").c_str(), 0755);
    // Set by chmod because mkdir's mode is reduced by the test's own umask; nobody must be able to
    // make bbs in shared.
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 0777), 0);
    // A plain file makes any path through it fail with "Not a directory".
    testkit::WriteFile(dir / "file", "a plain file");
    // A link to a name that does not exist.
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    // "@+N": the length of the test's directory and N more characters.
    auto expand = [&](std::string text) {
      // The "@+N" pass runs first: if the plain "@" pass ran first, the "+N" would be left behind.
      // N ends at the next blank. For a directory of 10 characters, "@+63 characters" becomes "73
      // characters".
      for (std::size_t at; (at = text.find("@+")) != std::string::npos;) {
        const std::size_t end = text.find(' ', at);
        const std::size_t more = std::stoul(text.substr(at + 2, end - at - 2));
        text.replace(at, end - at, std::to_string(dir.path().size() + more));
      }
      for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        text.replace(at, 1, dir.path());
      }
      return text;
    };
    std::vector<std::string> args{"auto"};
    for (const std::string& arg : c.args) args.push_back(expand(arg));
    // Compared with the tree after the run, to show that the refusal changed nothing.
    const testkit::Tree before = testkit::Snapshot(dir.path());
    testkit::RunOptions options;
    options.argv = {testkit::InstallProgram()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir.path();
    // A fixed umask keeps the made modes independent of the test runner's own umask.
    options.umask = 022;
    if (c.asNobody) options.dropToUid = testkit::kNobody;
    auto run = testkit::Run(options);
    EXPECT_EQ(run.out, kHeader + expand(c.out));
    EXPECT_EQ(run.err, expand(c.err) + "\n");
    EXPECT_EQ(run.exitCode, 1);
    // Every case must leave the tree unchanged, including the cases refused by the kernel.
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);
  }
  // These paths lie outside the test directory, so its Snapshot would not show them.
  for (const char* made : {"/proc/tavrix", "/sys/tavrix", "/proc/msgs"}) {
    EXPECT_FALSE(testkit::Exists(made)) << made;
  }
}

// The root may take at most 59 characters with its slash, so that its longest directory
// (echomail/in/unsecure/) fits the data files' 80-character fields.
TEST(AutoInstall, RootLengthLimit) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  std::string fits = dir / "";
  // The root is padded to 58 characters; with its slash it takes 59, and "echomail/in/unsecure/"
  // (21) brings it to 80, the largest that fits.
  fits += std::string(58 - fits.size(), 'f');
  auto ok = RunInstaller(dir.path(), {"auto", fits});
  EXPECT_EQ(ok.exitCode, 0) << ok.out;
  const std::string config = ReadFile(fits + "/tavrix.dat");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kEchomailUnsecureDir),
            fits + "/echomail/in/unsecure/");

  // One character more gives 81, so the run is refused.
  std::string tooLong = fits + "g";
  // overwrite is given so that the refusal can only come from the length.
  auto refused = RunInstaller(dir.path(), {"auto", tooLong, "overwrite"});
  // The length check runs in AbsolutePaths, before the base line is printed.
  EXPECT_EQ(refused.out, kHeader);
  EXPECT_EQ(refused.err, "Install directory too long: " + tooLong +
                             "/echomail/in/unsecure/ takes 81 characters (80 at most)\n");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_FALSE(testkit::Exists(tooLong));
}

// A configuration must hold absolute directories: the BBS runs from its own directory. Relative
// ones are taken from the current directory, after the refusals, which show them as typed.
TEST(AutoInstall, RelativeDirectories) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  ::mkdir((dir / "exists").c_str(), 0755);
  const struct {
    std::vector<std::string> args;
    std::string refusal;
  } kRefusals[] = {
      {{"auto", "exists"}, "Install directory already exists: exists"},
      {{"auto", "new", "msgs=./exists"}, "Msgs directory already exists: ./exists/"},
  };
  for (const auto& c : kRefusals) {
    auto run = RunInstaller(dir.path(), c.args);
    EXPECT_EQ(run.out, kHeader);
    // starts_with, because the advice line follows the message.
    EXPECT_TRUE(run.err.starts_with(c.refusal + "\n")) << run.err;
    EXPECT_EQ(run.exitCode, 1);
  }

  const std::string s = dir / "relbbs/";
  // "./d//" must come out as one clean absolute directory. overwrite comes last, but none of these
  // directories exists, so nothing is refused.
  auto run = RunInstaller(dir.path(), {"auto", "relbbs", "msgs=m", "data=./d//", "overwrite"});
  EXPECT_EQ(run.out, SuccessOutput(s));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "d/prompts.dat"), "prompts v2");
  const std::string config = ReadFile(s + "tavrix.dat");
  // Every directory field in the configuration is checked. Those not overridden derive from the
  // relative root made absolute.
  const std::pair<std::size_t, std::string> kFields[] = {
      {layout::config::kSystemDir, s},
      {layout::config::kDataDir, dir / "d/"},
      {layout::config::kLogsDir, s + "logs/"},
      {layout::config::kMsgBaseDir, dir / "m/"},
      {layout::config::kThemeDir, s + "themes/"},
      {layout::config::kSemaphoreDir, s + "semaphore/"},
      {layout::config::kEchomailInDir, s + "echomail/in/"},
      {layout::config::kEchomailUnsecureDir, s + "echomail/in/unsecure/"},
      {layout::config::kEchomailOutDir, s + "echomail/out/primary/"},
      {layout::config::kLocalQwkDir, s + "localqwk/"},
      {layout::config::kLocalQwkDir2, s + "localqwk/"},
  };
  for (const auto& [offset, value] : kFields) {
    EXPECT_EQ(testpkg::ShortStringField(config, offset), value) << offset;
  }
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(dir / "d/mbases.dat"), layout::mbases::kDirectory),
            dir / "m/");
  // The file base's directory follows the root, not the moved data directory.
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(dir / "d/fbases.dat"), layout::fbases::kDirectory),
            s + "files/uploads/");
}

// The absolute form has no "." or "..": deleting the package's directory after the
// installation leaves every configured directory valid.
TEST(AutoInstall, DotDotLeavesThePackageDirectory) {
  TempDir dir;
  // The installer runs from pkg, so "../bbs" resolves to a sibling of the package directory.
  const std::string pkg = dir / "pkg";
  ::mkdir(pkg.c_str(), 0755);
  testpkg::WritePackage(pkg, testpkg::FullPackage());
  const std::string s = dir / "bbs/";
  auto run = RunInstaller(pkg, {"auto", "../bbs", "msgs=./../new/../m"});
  EXPECT_EQ(run.out, SuccessOutput(s));
  EXPECT_EQ(run.exitCode, 0);
  const std::string config = ReadFile(s + "tavrix.dat");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kSystemDir), s);
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kMsgBaseDir), dir / "m/");
  // new does not exist, yet "new/../m" still resolves to dir/m and new is never made: the ".." is
  // removed from the text rather than followed on disk.
  EXPECT_FALSE(testkit::Exists(dir / "new"));
}

// The 80-character limit holds for the absolute form, which the refusal shows.
TEST(AutoInstall, RelativeDirectoryTooLongOnceAbsolute) {
  TempDir dir;
  std::string deep = dir.path();
  ASSERT_LT(deep.size(), 55u) << "the temporary directory's path is too long for this test";
  // deep's length d, plus "/" and 55 - d padding characters, always comes to 56.
  deep += "/" + std::string(55 - deep.size(), 'p');  // 56 characters: deep + "/r/" takes 59
  ::mkdir(deep.c_str(), 0755);
  testpkg::WritePackage(deep, testpkg::FullPackage());
  const struct {
    std::vector<std::string> args;
    std::string tooLong;  // nothing: the run succeeds
  } kCases[] = {
      {{"auto", "rr"},
       "Install directory too long: " + deep +
           "/rr/echomail/in/unsecure/ takes 81 characters (80 "
           "at most)"},
      {{"auto", "r", "theme=" + std::string(23, 't')},
       "Directory name too long (80 characters at most): " + deep + "/" + std::string(23, 't') +
           "/ (81 characters)"},
      {{"auto", "r", "theme=" + std::string(22, 't')}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.back());
    auto run = RunInstaller(deep, c.args);
    if (c.tooLong.empty()) {
      EXPECT_EQ(run.out, SuccessOutput(deep + "/r/"));
      EXPECT_EQ(run.exitCode, 0);
      continue;
    }
    EXPECT_EQ(run.out, kHeader);
    EXPECT_EQ(run.err, c.tooLong + "\n");
    EXPECT_EQ(run.exitCode, 1);
    // The length refusal comes before any directory is made.
    EXPECT_FALSE(testkit::Exists(deep + "/rr"));
  }
}

// A current directory that was removed has no absolute name to build on: nothing is made.
TEST(AutoInstall, CurrentDirectoryRemoved) {
  TempDir dir;
  ::mkdir((dir / "gone").c_str(), 0755);
  testkit::RunOptions options;
  // The shell starts the installer (under the emulator in a cross build).
  options.argv = {"/bin/sh", "-c", "rmdir \"$PWD\" && exec \"$@\" auto relbbs", "sh"};
  for (const std::string& arg : testkit::Emulator()) options.argv.push_back(arg);
  options.argv.push_back(testkit::InstallProgram());
  options.cwd = dir / "gone";
  auto run = testkit::Run(options);
  EXPECT_EQ(run.out, kHeader);
  // CurrentDirectory fails in AbsolutePaths before anything is made or locked.
  EXPECT_EQ(run.err, "Current directory not found\n");
  EXPECT_EQ(run.exitCode, 1);
  // gone has been removed and nothing was made, so the test directory is empty.
  EXPECT_EQ(testkit::Snapshot(dir.path()), testkit::Tree{});
}

// With overwrite an existing installation is written over and its directories reused.
TEST(AutoInstall, OverwriteReusesExistingRoot) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  ::mkdir((dir / "bbs").c_str(), 0755);
  // An existing program is replaced by the package's copy.
  testkit::WriteFile(dir / "bbs/txd", "old");
  // A file the package does not name is left in place.
  testkit::WriteFile(dir / "bbs/keep.me", "operator's file");
  // A link at a file's name is replaced by the file; what it points to is left alone.
  testkit::WriteFile(dir / "secret", "not to be touched", 0600);
  ASSERT_EQ(::symlink((dir / "secret").c_str(), (dir / "bbs/tvedit").c_str()), 0);
  // TakeToken yields the key "overwrite" and ReadOptions ignores its value, so "overwrite=no"
  // still turns overwrite on.
  auto run = RunInstaller(dir.path(), {"auto", dir / "bbs", "overwrite=no"});
  EXPECT_EQ(run.out, SuccessOutput(dir / "bbs/"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "bbs/txd"), "#!/bin/sh\necho txd\n");
  EXPECT_EQ(ReadFile(dir / "bbs/keep.me"), "operator's file");
  struct stat st {};
  // lstat examines the name itself, showing that the link was replaced by a regular file rather
  // than written through.
  ASSERT_EQ(::lstat((dir / "bbs/tvedit").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(ReadFile(dir / "bbs/tvedit"), "#!/bin/sh\necho tvedit\n");
  // The link's target keeps its content and mode.
  EXPECT_EQ(ReadFile(dir / "secret"), "not to be touched");
  EXPECT_EQ(testkit::FileMode(dir / "secret"), 0600u);
  std::vector<std::string> installed = testpkg::InstalledFiles();
  installed.push_back("keep.me");
  // Sorted so the list compares equal to the order ListFiles returns.
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(testkit::ListFiles(dir / "bbs"), installed);
}

// An archive that cannot be used stops the installation before any directory is made, with its
// message on standard error and exit code 1: the archive's whole structure is checked first.
TEST(AutoInstall, UnusableArchiveStopsBeforeAnyDirectoryIsMade) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  // The intact archive's bytes, from which the damaged versions are cut.
  std::string bytes = testpkg::FullPackage().Bytes();
  const struct {
    const char* name;
    std::optional<std::string> archive;  // nothing: no archive at all
    std::string message;
  } kArchiveCases[] = {
      {"absent", std::nullopt,
       "Unable to find install_data.tvx\n  No such file or directory\n"
       "Run install from the directory that holds install_data.tvx"},
      {"last entry cut short", bytes.substr(0, bytes.size() - 3),
       "Damaged archive: install_data.tvx"},
      {"first entry's data cut short",
       bytes.substr(0, tvx::kHeaderSize + tvx::kEntryHeaderSize + 2),
       "Damaged archive: install_data.tvx"},
  };
  for (const auto& c : kArchiveCases) {
    SCOPED_TRACE(c.name);
    ::unlink((dir / "install_data.tvx").c_str());
    // After the unlink, the "absent" case runs with no archive at all.
    if (c.archive) testkit::WriteFile(dir / "install_data.tvx", *c.archive);
    const testkit::Tree before = testkit::Snapshot(dir.path());
    auto run = RunInstaller(dir.path(), {"auto", dir / "a"});
    // CheckPackage runs after the base line is printed and after UncreatableDirectory, but before
    // anything is made.
    EXPECT_EQ(run.out, std::string(kHeader) + "Base directory: " + dir / "a/" + "\n\n");
    EXPECT_EQ(run.err, c.message + "\n");
    EXPECT_EQ(run.exitCode, 1);
    // The destination a must not exist afterwards.
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);
  }
}

// AutoInstall prints this when made.Undo() reports that it removed something.
constexpr char kRemoved[] = "Removed what this installation had created\n";

// A failure after the first directory is made removes exactly what the run made: the disk is as
// it was, and the same command succeeds once the cause is gone.
TEST(AutoInstall, AFailureRemovesWhatTheRunMade) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::function<void(const TempDir&)> cause, cure;
    std::string message;  // @ stands for the test's directory
  } kCases[] = {
      {"a file base's directory that cannot be made",
       {"overwrite"},
       [](const TempDir& d) {
         ::mkdir((d / "bbs").c_str(), 0755);
         ::mkdir((d / "bbs/files").c_str(), 0755);
         // A plain file where a file base's directory belongs. overwrite is needed because bbs
         // already exists.
         testkit::WriteFile(d / "bbs/files/utils", "a plain file");
       },
       [](const TempDir& d) { ::unlink((d / "bbs/files/utils").c_str()); },
       "Unable to create: @/bbs/files/utils/\n  File exists"},
      {"a file that cannot be written",
       {"overwrite", "data=@/data"},
       [](const TempDir& d) {
         ::mkdir((d / "data").c_str(), 0755);
         // A file the operator already has there must survive the removal.
         testkit::WriteFile(d / "data/operator.dat", "the operator's");
         ::mkdir((d / "data/mbases.dat").c_str(), 0755);
       },
       [](const TempDir& d) { ::rmdir((d / "data/mbases.dat").c_str()); },
       "Unable to extract file (disk full or access denied?)\n  Is a directory"},
      {"a data file that cannot be updated",
       {},
       [](const TempDir& d) {
         // This archive lacks mbases.dat and fbases.dat, so updating them fails and ReportFailure
         // prints one line and reason for each.
         ArchiveBuilder()
             .Add("tavrix.dat", "ROOT", testpkg::FilledBytes(layout::config::kRecordSize))
             .Add("txd", "ROOT", "program", true)
             .WriteTo(d / "install_data.tvx");
       },
       [](const TempDir& d) { testpkg::FullPackage().WriteTo(d / "install_data.tvx"); },
       "Unable to update @/bbs/data/mbases.dat\n  No such file or directory\n"
       "Unable to update @/bbs/data/fbases.dat\n  No such file or directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testpkg::WritePackage(dir, testpkg::FullPackage());
    c.cause(dir);
    auto at = [&dir](std::string text) {
      for (std::size_t p; (p = text.find('@')) != std::string::npos;)
        text.replace(p, 1, dir.path());
      return text;
    };
    std::vector<std::string> args{"auto", dir / "bbs"};
    for (const std::string& option : c.options) args.push_back(at(option));
    // The snapshot is taken after the cause, so "as it was" includes the cause's files.
    const testkit::Tree before = testkit::Snapshot(dir.path());

    auto failed = RunInstaller(dir.path(), args);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, at(c.message) + "\n" + kRemoved);
    EXPECT_FALSE(failed.out.ends_with("Installation complete\n"));
    // Undo removed every directory and file the failed run made.
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);

    c.cure(dir);
    // Once the cure is applied, the same arguments must succeed.
    auto again = RunInstaller(dir.path(), args);
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_TRUE(again.out.ends_with("Installation complete\n")) << again.out;
  }
}

// With overwrite on an existing root, files that replaced existing ones keep their new content
// after a failure; everything the run made at free names goes, and what was there stays.
TEST(AutoInstall, AFailureKeepsTheFilesThatReplacedExistingOnes) {
  TempDir dir;
  // The last group holds an entry that cannot be written.
  testpkg::WritePackage(dir, testpkg::FullPackage().Add("..", "DOCS", "up"));
  ::mkdir((dir / "bbs").c_str(), 0755);
  // An existing file with other content and mode, which the run will replace.
  testkit::WriteFile(dir / "bbs/txd", "old txd", 0700);
  testkit::WriteFile(dir / "bbs/keep.me", "operator's file");
  testkit::Tree expected = testkit::Snapshot(dir.path());
  auto run = RunInstaller(dir.path(), {"auto", dir / "bbs", "overwrite"});
  EXPECT_EQ(run.exitCode, 1);
  // The run stops within the last group, before "Updating data files...".
  EXPECT_TRUE(run.out.ends_with("Extracting: Documentation\n")) << run.out;
  // The entry's name, not the system, refused it: there is no reason to add.
  EXPECT_EQ(run.err,
            "Unable to extract file (disk full or access denied?)\n" + std::string(kRemoved));
  // The replaced file keeps the package's content and mode. Every other difference from the
  // starting tree must be gone.
  expected["bbs/txd"] = testkit::File("#!/bin/sh\necho txd\n", 0755);
  EXPECT_EQ(testkit::Snapshot(dir.path()), expected);
}

// A readable archive that the user may not write installs for that user.
TEST(AutoInstall, ReadOnlyArchiveForUnprivilegedUser) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  ::chmod((dir / "install_data.tvx").c_str(), 0444);
  ::chmod(dir.path().c_str(), 0777);
  testkit::RunOptions options;
  options.argv = {testkit::InstallProgram(), "auto", dir / "bbs"};
  options.cwd = dir.path();
  options.umask = 022;
  options.dropToUid = testkit::kNobody;
  auto run = testkit::Run(options);
  EXPECT_EQ(run.out, SuccessOutput(dir / "bbs/"));
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace tavrix
