#include "installer/install_steps.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "installer/data_layout.h"
#include "testkit/test_package.h"

namespace tavrix {
namespace {

using testkit::TempDir;

// A whole package whose every file carries `tag`, so that a file of the other shows.
testkit::ArchiveBuilder Package(const std::string& tag) {
  testkit::ArchiveBuilder archive;
  for (const std::string& name : testpkg::ProgramNames()) {
    archive.Add(name, "ROOT", "#!/bin/sh\necho " + name + " " + tag + "\n", true);
  }
  archive.Add("tavrix.dat", "ROOT", testpkg::FilledBytes(layout::config::kRecordSize));
  archive.Add("mbases.dat", "DATA", testpkg::FilledBytes(3 * layout::mbases::kRecordSize));
  archive.Add("fbases.dat", "DATA", testpkg::FileBases({"uploads"}));
  archive.Add("prompts.dat", "DATA", "prompts " + tag);
  archive.Add("theme.ini", "TEXT", "[theme]\nname=" + tag + "\n");
  archive.Add("main.mnu", "MENUS", "menu " + tag);
  return archive;
}

// Two writers on one installation, every pairing each way round: the first, held still while
// it holds the lock, finishes; the second is refused and writes nothing, so no file of its
// package ends up in the installation.
TEST(OneWriterPerInstallation, ASecondWriterIsRefused) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* name;
    bool installed;  // an installation of package A is there before the two runs
    std::function<Args(const std::string&root)> first, second;
  };
  const auto autoNew = [](const std::string& root) { return Args{"auto", root}; };
  const auto autoOver = [](const std::string& root) { return Args{"auto", root, "overwrite"}; };
  const auto replace = [](const std::string& root) { return Args{"replace", root}; };
  const auto extract = [](const std::string& root) { return Args{"extract", "*", root}; };
  const Case cases[] = {
      {"auto, then replace", true, autoOver, replace},
      {"replace, then auto", true, replace, autoOver},
      {"auto into a new root, then auto", false, autoNew, autoOver},
      {"auto, then auto", true, autoOver, autoOver},
      {"extract, then replace", true, extract, replace},
      {"replace, then extract", true, replace, extract},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ::mkdir((dir / "a").c_str(), 0755);
    ::mkdir((dir / "b").c_str(), 0755);
    testpkg::WritePackage(dir / "a", Package("A"));
    testpkg::WritePackage(dir / "b", Package("B"));
    const std::string root = dir / "bbs/";
    if (c.installed) {
      const testkit::RunResult run = testpkg::RunInstaller(dir / "a", {"auto", root});
      ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }

    Args first{testkit::InstallProgram()};
    for (const std::string& arg : c.first(root)) first.push_back(arg);
    testkit::HeldRun held(first, dir / "a");
    if (held.untraceable()) GTEST_SKIP() << "this system lets no test trace its child";
    ASSERT_TRUE(held.held()) << held.Finish().out;
    const testkit::Tree during = testkit::Snapshot(dir / "bbs");

    const testkit::RunResult second = testpkg::RunInstaller(dir / "b", c.second(root));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE((second.out + second.err).find("Another installation is working on " + root + "\n"),
              std::string::npos)
        << second.out << second.err;
    EXPECT_EQ(testkit::Snapshot(dir / "bbs"), during);

    const testkit::RunResult firstRun = held.Finish();
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.out << firstRun.err;
    EXPECT_EQ(testkit::ReadFile(root + "txd"), "#!/bin/sh\necho txd A\n");
    for (const auto& [path, node] : testkit::Snapshot(dir / "bbs")) {
      EXPECT_EQ(node.bytes.find(" B"), std::string::npos) << path;
    }
  }
}

}  // namespace
}  // namespace tavrix
