// A cut archive, at every cut point of a small one, in each console mode. A prefix that ends at an
// entry boundary is an archive of fewer entries and installs cleanly; any other prefix must end
// with "Damaged archive: install_data.tvx" and exit code 1. Extract mode, the salvage tool, leaves
// exactly the complete entries before the cut on disk, and the cut entry leaves its name as it
// was; replace mode and the automated installation change nothing at all. A prefix shorter than
// the file header is no archive at all.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "archive/format.h"
#include "fault/fault_kit.h"
#include "installer/data_layout.h"
#include "testkit/archive_builder.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"
#include "testkit/test_package.h"

namespace tavrix::fault {
namespace {

using testkit::TempDir;

struct Entry {
  std::string name;
  std::string group;
  std::string data;
  bool executable;
};

// Groups apart from ROOT in between, so that the automated installation's first walk passes
// over entries it does not extract; an empty entry, whose end is also its header's end.
const std::vector<Entry> kEntries = {
    {"txd", "ROOT", "t1", true},       {"prompts.dat", "DATA", "p", false},
    {"tvedit", "ROOT", "t22", true},   {"userchat.ans", "TEXT", "", false},
    {"sysop.txt", "DOCS", "s", false},
};

// Where a prefix of `length` bytes cuts the archive.
struct Cut {
  bool header = false;       // inside the file header: no archive
  std::size_t complete = 0;  // entries wholly inside the prefix
  bool damaged = false;      // the prefix ends inside an entry
  bool dataBegun = false;    // ... inside its data, after a whole entry header
};

Cut CutAt(std::size_t length) {
  Cut cut;
  if (length < tvx::kHeaderSize) {
    cut.header = true;
    return cut;
  }
  std::size_t end = tvx::kHeaderSize;
  for (const Entry& e : kEntries) {
    const std::size_t headerEnd = end + tvx::kEntryHeaderSize;
    const std::size_t next = headerEnd + e.data.size();
    if (length < next) {
      cut.damaged = length > end;
      cut.dataBegun = length >= headerEnd;
      // A prefix can only end inside an entry once it passed the entry's start.
      return cut;
    }
    ++cut.complete;
    end = next;
  }
  return cut;
}

constexpr char kDamaged[] = "Damaged archive: install_data.tvx\n";

class TruncatedArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(pkg.c_str(), 0755);
    testkit::ArchiveBuilder builder;
    for (const Entry& e : kEntries) builder.Add(e.name, e.group, e.data, e.executable);
    WritePackage(pkg, builder);
    bytes = builder.Bytes();
  }

  // Runs the installer once for every prefix of the archive; `prepare` makes the target of one
  // run and `check` judges it.
  void ForEveryPrefix(const std::function<void(const std::string& target)>& prepare,
                      const std::function<std::vector<std::string>(const std::string&)>& args,
                      const std::function<void(const Cut&, const std::string& target,
                                               const testkit::RunResult&, Tree before)>& check) {
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      SCOPED_TRACE("archive cut to " + std::to_string(length) + " of " +
                   std::to_string(bytes.size()) + " bytes");
      testkit::WriteFile(pkg + "/install_data.tvx", bytes.substr(0, length));
      const std::string target = dir / std::to_string(length) + "/";
      prepare(target);
      const Tree before = Snapshot(dir / std::to_string(length));
      auto run = testpkg::RunInstaller(pkg, args(target));
      check(CutAt(length), target, run, before);
      std::filesystem::remove_all(target);
      if (HasFailure()) return;  // one cut point's failures are enough to read
    }
  }

  TempDir dir;
  const std::string pkg = dir / "pkg";
  std::string bytes;
};

// The files that a run makes for entry i in `directory` (relative to the run's target), given
// how the archive was cut: the whole entry, or nothing for the entry cut in its data, whose name
// keeps what it held.
void ExpectEntry(Tree& tree, const Cut& cut, std::size_t i, const std::string& directory) {
  const Entry& e = kEntries[i];
  const std::string path = directory + e.name;
  if (i < cut.complete) {
    const mode_t mode = e.executable ? 0755 : tree.count(path) ? tree[path].mode : 0644;
    tree[path] = File(e.data, mode);
  }
}

TEST_F(TruncatedArchive, ExtractMode) {
  ForEveryPrefix(
      [](const std::string& target) { ::mkdir(target.c_str(), 0755); },
      [](const std::string& target) {
        return std::vector<std::string>{"extract", "*", target};
      },
      [](const Cut& cut, const std::string& target, const testkit::RunResult& run, Tree expected) {
        if (cut.header) {
          EXPECT_EQ(run.out, "");
          // The file opens: a wrong header has no reason of the system's to add.
          EXPECT_EQ(run.err, "Unable to open install_data.tvx\n");
          EXPECT_EQ(run.exitCode, 1);
          EXPECT_EQ(Snapshot(target), expected);
          return;
        }
        std::string out = "\nExtracting Mask: \"*\" to \"" + target + "\"\n";
        // A whole archive without an entry has nothing that matches.
        if (cut.complete == 0 && !cut.dataBegun && !cut.damaged) {
          EXPECT_EQ(run.out, out);
          EXPECT_EQ(run.err, "No entry matches *\n");
          EXPECT_EQ(run.exitCode, 1);
          EXPECT_EQ(Snapshot(target), expected);
          return;
        }
        if (cut.complete > 0 || cut.dataBegun) out += "\n";
        for (std::size_t i = 0; i < cut.complete; ++i) {
          out += FileLine("Extracting: ", target + kEntries[i].name, "OK");
        }
        if (cut.dataBegun) {
          out += FileLine("Extracting: ", target + kEntries[cut.complete].name, "ERROR");
        }
        out += "\nOperations complete\n";
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.err, cut.damaged ? kDamaged : "");
        EXPECT_EQ(run.exitCode, cut.damaged ? 1 : 0);
        for (std::size_t i = 0; i < kEntries.size(); ++i) {
          ExpectEntry(expected, cut, i, "");
        }
        EXPECT_EQ(Snapshot(target), expected);
      });
}

TEST_F(TruncatedArchive, ReplaceMode) {
  ForEveryPrefix(
      [](const std::string& target) { MakeInstallation(target); },
      [](const std::string& target) {
        return std::vector<std::string>{"replace", target};
      },
      [](const Cut& cut, const std::string& target, const testkit::RunResult& run, Tree expected) {
        std::string out = "\nSearching \"" + target + "\" for files to replace...\n\n";
        // The archive is checked whole before anything is replaced.
        if (cut.header || cut.damaged) {
          EXPECT_EQ(run.out, out);
          EXPECT_EQ(run.err,
                    std::string(cut.header ? "Unable to open install_data.tvx\n" : kDamaged) +
                        "Nothing was replaced: the installation is as it was\n");
          EXPECT_EQ(run.exitCode, 1);
          EXPECT_EQ(Snapshot(target), expected);
          return;
        }
        // The programs go to the root, prompts.dat to the data directory; the
        // other entries are passed over.
        auto directory = [](const Entry& e) -> std::optional<std::string> {
          if (e.name == "prompts.dat") return "data/";
          if (e.group == "ROOT") return "";
          return std::nullopt;
        };
        for (std::size_t i = 0; i < cut.complete; ++i) {
          const auto d = directory(kEntries[i]);
          if (!d) continue;
          out += FileLine("Replacing: ", target + *d + kEntries[i].name, "OK");
          ExpectEntry(expected, cut, i, *d);
        }
        out += "\nOperations complete\n\n";
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(Snapshot(target), expected);
      });
}

// The installation reuses an existing root (overwrite) whose data files are in place, so that
// an archive of fewer entries can complete. Damage stops it before anything is made.
TEST_F(TruncatedArchive, AutomatedInstallation) {
  ForEveryPrefix(
      [](const std::string& target) {
        ::mkdir(target.c_str(), 0755);
        ::mkdir((target + "data").c_str(), 0755);
        testkit::WriteFile(target + "tavrix.dat",
                           testpkg::FilledBytes(layout::config::kRecordSize));
        testkit::WriteFile(target + "data/mbases.dat", "");
        testkit::WriteFile(target + "data/fbases.dat", "");
      },
      [](const std::string& target) {
        return std::vector<std::string>{"auto", target, "overwrite"};
      },
      [this](const Cut& cut, const std::string& target, const testkit::RunResult& run,
             Tree expected) {
        std::string out = "\nTavrix automated installation\n\nBase directory: " + target + "\n\n";
        // The archive is checked whole before any directory is made.
        if (cut.header || cut.damaged) {
          EXPECT_EQ(run.out, out);
          EXPECT_EQ(run.err, cut.header ? "Unable to find install_data.tvx\n" : kDamaged);
          EXPECT_EQ(run.exitCode, 1);
          EXPECT_EQ(Snapshot(target), expected);
          return;
        }
        for (const std::string& d : InstallDirectories()) expected[d] = Directory();
        EXPECT_EQ(run.out,
                  out +
                      "Extracting: Root files\nExtracting: Data files\nExtracting: Display files\n"
                      "Extracting: Menu files\nExtracting: Script files\n"
                      "Extracting: Documentation\n\nUpdating data files...\n\n"
                      "Installation complete\n");
        EXPECT_EQ(run.exitCode, 0);
        const std::map<std::string, std::string> kGroupDirectory = {
            {"ROOT", ""}, {"DATA", "data/"}, {"TEXT", "themes/default/text/"}, {"DOCS", "docs/"}};
        for (std::size_t i = 0; i < cut.complete; ++i) {
          ExpectEntry(expected, cut, i, kGroupDirectory.at(kEntries[i].group));
        }
        for (const char* doc : {"whatsnew.txt", "upgrade.txt", "unix.install.txt"}) {
          expected[std::string("docs/") + doc] = File(testkit::ReadFile(pkg + "/" + doc));
        }
        // The data-file update writes the paths into the configuration.
        Tree after = Snapshot(target);
        EXPECT_NE(after["tavrix.dat"].bytes, expected["tavrix.dat"].bytes);
        expected["tavrix.dat"] = after["tavrix.dat"];
        EXPECT_EQ(after, expected);
      });
}

}  // namespace
}  // namespace tavrix::fault
