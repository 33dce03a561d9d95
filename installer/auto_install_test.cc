#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "archive/format.h"
#include "installer/data_layout.h"
#include "testkit/test_package.h"

namespace tavrix {
namespace {

using testkit::ArchiveBuilder;
using testkit::ReadFile;
using testkit::TempDir;
using testpkg::RunInstaller;

constexpr char kHeader[] = "\nTavrix automated installation\n\n";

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
  const std::string s = dir / "bbs/";
  auto run = RunInstaller(dir.path(), {"auto", dir / "bbs"});
  EXPECT_EQ(run.out, SuccessOutput(s));
  EXPECT_EQ(run.exitCode, 0);

  EXPECT_EQ(testkit::ListFiles(s), testpkg::InstalledFiles());
  for (const char* d : {"logs", "msgs", "semaphore", "localqwk", "files/uploads", "echomail/in",
                        "echomail/in/unsecure", "echomail/out/primary"}) {
    EXPECT_EQ(testkit::FileMode(s + d), 0755u) << d;
  }
  for (const std::string& program : testpkg::ProgramNames()) {
    EXPECT_EQ(testkit::FileMode(s + program), 0755u) << program;
  }
  EXPECT_EQ(testkit::FileMode(s + "tavrix.dat"), 0644u);
  EXPECT_EQ(ReadFile(s + "docs/whatsnew.txt"), "what is new\n");

  const std::string config = ReadFile(s + "tavrix.dat");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kSystemDir), s);
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kMsgBaseDir), s + "msgs/");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kEchomailOutDir),
            s + "echomail/out/primary/");
  EXPECT_EQ(config[layout::config::kUtf8Terminal], 1) << "always 1 in automated installs";
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(s + "data/mbases.dat"), 179), s + "msgs/");
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(s + "data/fbases.dat"), 640 + 424),
            s + "files/utils/");
}

// msgs=, data= and theme= move their directories; keys are case-blind, values trimmed.
TEST(AutoInstall, DirectoryOptions) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  auto run = RunInstaller(dir.path(),
                          {"auto", dir / "bbs/", "MSGS=" + dir / "m", "data= " + dir / "d" + " ",
                           "theme=" + dir / "t/", "msgs =ignored", "unknown=1"});
  EXPECT_EQ(run.out, SuccessOutput(dir / "bbs/"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "d/prompts.dat"), "prompts v2");
  EXPECT_EQ(ReadFile(dir / "t/default/text/userchat.ans"), "chat");
  EXPECT_TRUE(testkit::Exists(dir / "m"));
  EXPECT_FALSE(testkit::Exists(dir / "bbs/msgs"));
  const std::string config = ReadFile(dir / "bbs/tavrix.dat");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kMsgBaseDir), dir / "m/");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kDataDir), dir / "d/");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kThemeDir), dir / "t/");
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(dir / "d/mbases.dat"), 179), dir / "m/");
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> options;  // after the root; "@" stands for the temp dir
  std::string message;               // the refusal line, "@" for the temp dir
};

// Every refusal ends the mode before anything is created, with exit code 1.
TEST(AutoInstall, Refusals) {
  const std::string tooLong(60, 'r');
  const RefusalCase cases[] = {
      {"root exists", {}, "Install directory already exists: @/exists"},
      {"msgs exists", {"msgs=@/exists"}, "Msgs directory already exists: @/exists/"},
      {"data exists", {"data=@/exists"}, "Data directory already exists: @/exists/"},
      {"theme exists", {"theme=@/exists"}, "Theme directory already exists: @/exists/"},
      {"overwrite after the option",
       {"msgs=@/exists", "overwrite"},
       "Msgs directory already exists: @/exists/"},
      {"empty value is /", {"data="}, "Data directory already exists: /"},
      {"option too long",
       {"overwrite", "theme=@/" + std::string(80, 't')},
       "Directory name too long (80 characters at most): @/" + std::string(80, 't') + "/"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testpkg::WritePackage(dir, testpkg::FullPackage());
    ::mkdir((dir / "exists").c_str(), 0755);
    auto expand = [&](std::string text) {
      for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        text.replace(at, 1, dir.path());
      }
      return text;
    };
    std::vector<std::string> args{
        "auto", std::string(c.name) == "root exists" ? dir / "exists" : dir / "new"};
    for (const std::string& option : c.options) args.push_back(expand(option));
    auto run = RunInstaller(dir.path(), args);
    EXPECT_EQ(run.out, kHeader + expand(c.message) + "\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(testkit::Exists(dir / "new"));
    EXPECT_EQ(testkit::ListFiles(dir / "exists"), std::vector<std::string>{});
  }
}

// The root may take at most 59 characters with its slash, so that its longest directory
// (echomail/in/unsecure/) fits the data files' 80-character fields.
TEST(AutoInstall, RootLengthLimit) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  std::string fits = dir / "";
  fits += std::string(58 - fits.size(), 'f');
  auto ok = RunInstaller(dir.path(), {"auto", fits});
  EXPECT_EQ(ok.exitCode, 0) << ok.out;
  const std::string config = ReadFile(fits + "/tavrix.dat");
  EXPECT_EQ(testpkg::ShortStringField(config, layout::config::kEchomailUnsecureDir),
            fits + "/echomail/in/unsecure/");

  std::string tooLong = fits + "g";
  auto refused = RunInstaller(dir.path(), {"auto", tooLong, "overwrite"});
  EXPECT_EQ(
      refused.out,
      kHeader + std::string("Directory name too long (80 characters at most): ") + tooLong + "/\n");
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
    EXPECT_EQ(run.out, kHeader + c.refusal + "\n");
    EXPECT_EQ(run.exitCode, 1);
  }

  const std::string s = dir / "relbbs/";
  auto run = RunInstaller(dir.path(), {"auto", "relbbs", "msgs=m", "data=./d//", "overwrite"});
  EXPECT_EQ(run.out, SuccessOutput(s));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "d/prompts.dat"), "prompts v2");
  const std::string config = ReadFile(s + "tavrix.dat");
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
  EXPECT_EQ(testpkg::ShortStringField(ReadFile(dir / "d/fbases.dat"), layout::fbases::kDirectory),
            s + "files/uploads/");
}

// The absolute form has no "." or "..": deleting the package's directory after the
// installation leaves every configured directory valid.
TEST(AutoInstall, DotDotLeavesThePackageDirectory) {
  TempDir dir;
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
  EXPECT_FALSE(testkit::Exists(dir / "new"));
}

// The 80-character limit holds for the absolute form, which the refusal shows.
TEST(AutoInstall, RelativeDirectoryTooLongOnceAbsolute) {
  TempDir dir;
  std::string deep = dir.path();
  ASSERT_LT(deep.size(), 55u) << "the temporary directory's path is too long for this test";
  deep += "/" + std::string(55 - deep.size(), 'p');  // 56 characters: deep + "/r/" takes 59
  ::mkdir(deep.c_str(), 0755);
  testpkg::WritePackage(deep, testpkg::FullPackage());
  const struct {
    std::vector<std::string> args;
    std::string tooLong;  // nothing: the run succeeds
  } kCases[] = {
      {{"auto", "rr"}, deep + "/rr/"},
      {{"auto", "r", "theme=" + std::string(23, 't')}, deep + "/" + std::string(23, 't') + "/"},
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
    EXPECT_EQ(run.out, kHeader + std::string("Directory name too long (80 characters at most): ") +
                           c.tooLong + "\n");
    EXPECT_EQ(run.exitCode, 1);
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
  EXPECT_EQ(run.out, kHeader + std::string("Current directory not found\n"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(testkit::Snapshot(dir.path()), testkit::Tree{});
}

// With overwrite an existing installation is written over and its directories reused.
TEST(AutoInstall, OverwriteReusesExistingRoot) {
  TempDir dir;
  testpkg::WritePackage(dir, testpkg::FullPackage());
  ::mkdir((dir / "bbs").c_str(), 0755);
  testkit::WriteFile(dir / "bbs/txd", "old");
  testkit::WriteFile(dir / "bbs/keep.me", "operator's file");
  // A link at a file's name is replaced by the file; what it points to is left alone.
  testkit::WriteFile(dir / "secret", "not to be touched", 0600);
  ASSERT_EQ(::symlink((dir / "secret").c_str(), (dir / "bbs/tvedit").c_str()), 0);
  auto run = RunInstaller(dir.path(), {"auto", dir / "bbs", "overwrite=no"});
  EXPECT_EQ(run.out, SuccessOutput(dir / "bbs/"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "bbs/txd"), "#!/bin/sh\necho txd\n");
  EXPECT_EQ(ReadFile(dir / "bbs/keep.me"), "operator's file");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "bbs/tvedit").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(ReadFile(dir / "bbs/tvedit"), "#!/bin/sh\necho tvedit\n");
  EXPECT_EQ(ReadFile(dir / "secret"), "not to be touched");
  EXPECT_EQ(testkit::FileMode(dir / "secret"), 0600u);
  std::vector<std::string> installed = testpkg::InstalledFiles();
  installed.push_back("keep.me");
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(testkit::ListFiles(dir / "bbs"), installed);
}

// Failures of the work itself stop the installation with its message and exit code 1.
TEST(AutoInstall, Failures) {
  TempDir dir;
  // A directory that cannot be made: a plain file stands where the root should be.
  testpkg::WritePackage(dir, testpkg::FullPackage());
  testkit::WriteFile(dir / "file", "x");
  auto blocked = RunInstaller(dir.path(), {"auto", dir / "file/bbs"});
  EXPECT_EQ(blocked.out, std::string(kHeader) + "Base directory: " + dir / "file/bbs/" + "\n\n" +
                             "Unable to create: " + dir / "file/bbs/" + "\n");
  EXPECT_EQ(blocked.exitCode, 1);

  // The archive's whole structure is checked before any directory is made: an absent archive,
  // damage after a whole entry, and data cut short inside the first entry.
  std::string bytes = testpkg::FullPackage().Bytes();
  const struct {
    const char* name;
    std::optional<std::string> archive;  // nothing: no archive at all
    std::string message;
  } kArchiveCases[] = {
      {"absent", std::nullopt, "Unable to find install_data.tvx"},
      {"last entry cut short", bytes.substr(0, bytes.size() - 3),
       "Damaged archive: install_data.tvx"},
      {"first entry's data cut short",
       bytes.substr(0, tvx::kHeaderSize + tvx::kEntryHeaderSize + 2),
       "Damaged archive: install_data.tvx"},
  };
  for (const auto& c : kArchiveCases) {
    SCOPED_TRACE(c.name);
    ::unlink((dir / "install_data.tvx").c_str());
    if (c.archive) testkit::WriteFile(dir / "install_data.tvx", *c.archive);
    const testkit::Tree before = testkit::Snapshot(dir.path());
    auto run = RunInstaller(dir.path(), {"auto", dir / "a"});
    EXPECT_EQ(run.out,
              std::string(kHeader) + "Base directory: " + dir / "a/" + "\n\n" + c.message + "\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);
  }
}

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
      {"a directory that cannot be made",
       {"msgs=@/blocker/msgs"},
       [](const TempDir& d) { testkit::WriteFile(d / "blocker", "a plain file"); },
       [](const TempDir& d) { ::unlink((d / "blocker").c_str()); },
       "Unable to create: @/blocker/msgs/"},
      {"a file that cannot be written",
       {"overwrite", "data=@/data"},
       [](const TempDir& d) {
         ::mkdir((d / "data").c_str(), 0755);
         testkit::WriteFile(d / "data/operator.dat", "the operator's");
         ::mkdir((d / "data/mbases.dat").c_str(), 0755);
       },
       [](const TempDir& d) { ::rmdir((d / "data/mbases.dat").c_str()); },
       "Unable to extract file (disk full or access denied?)"},
      {"a data file that cannot be updated",
       {},
       [](const TempDir& d) {
         ArchiveBuilder()
             .Add("tavrix.dat", "ROOT", testpkg::FilledBytes(layout::config::kRecordSize))
             .Add("txd", "ROOT", "program", true)
             .WriteTo(d / "install_data.tvx");
       },
       [](const TempDir& d) { testpkg::FullPackage().WriteTo(d / "install_data.tvx"); },
       "Unable to update @/bbs/data/mbases.dat\nUnable to update @/bbs/data/fbases.dat"},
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
    const testkit::Tree before = testkit::Snapshot(dir.path());

    auto failed = RunInstaller(dir.path(), args);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.out.ends_with(at(c.message) + "\n" + kRemoved)) << failed.out;
    EXPECT_EQ(testkit::Snapshot(dir.path()), before);

    c.cure(dir);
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
  testkit::WriteFile(dir / "bbs/txd", "old txd", 0700);
  testkit::WriteFile(dir / "bbs/keep.me", "operator's file");
  testkit::Tree expected = testkit::Snapshot(dir.path());
  auto run = RunInstaller(dir.path(), {"auto", dir / "bbs", "overwrite"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(
      run.out.ends_with("Extracting: Documentation\n"
                        "Unable to extract file (disk full or access denied?)\n" +
                        std::string(kRemoved)))
      << run.out;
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
