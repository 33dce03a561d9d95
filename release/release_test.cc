// The release archive as an operator gets it: the one scripts/release made, or one packed from
// this build tree by CPack, unpacked into an empty directory, its two programs static, stripped
// and of the build's processor, and an automated installation run from it with an empty
// environment, as on a machine that has nothing of the build's. In a cross build the programs
// run under the emulator, named on the command line: the build machine is not expected to start
// foreign programs by itself.
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "installer/data_layout.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/temp_dir.h"

namespace tavrix {
namespace {

using testkit::RunOptions;
using testkit::RunResult;
using testkit::TempDir;

struct ElfFacts {
  unsigned machine = EM_NONE;   // e_machine: the processor
  bool armHardFloat = false;    // EF_ARM_ABI_FLOAT_HARD: floating-point values in VFP registers
  bool dynamicSection = false;  // PT_DYNAMIC: the program needs the dynamic linker's work
  bool interpreter = false;     // PT_INTERP: the program names a dynamic linker
  bool symbolTable = false;     // SHT_SYMTAB: not stripped
};

// Reads the program and section header tables of an ELF file of either class; nullopt when
// the bytes are no ELF file or a table lies outside them.
template <typename Ehdr, typename Phdr, typename Shdr>
std::optional<ElfFacts> ReadElf(const std::string& bytes) {
  Ehdr header;
  if (bytes.size() < sizeof header) return std::nullopt;
  std::memcpy(&header, bytes.data(), sizeof header);
  auto inside = [&](std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
    return size > 0 && offset <= bytes.size() && count <= (bytes.size() - offset) / size;
  };
  if (header.e_phentsize < sizeof(Phdr) || header.e_shentsize < sizeof(Shdr) ||
      !inside(header.e_phoff, header.e_phnum, header.e_phentsize) ||
      !inside(header.e_shoff, header.e_shnum, header.e_shentsize)) {
    return std::nullopt;
  }
  ElfFacts facts;
  facts.machine = header.e_machine;
  facts.armHardFloat = header.e_machine == EM_ARM && (header.e_flags & EF_ARM_ABI_FLOAT_HARD) != 0;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Phdr segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * header.e_phentsize, sizeof segment);
    facts.dynamicSection |= segment.p_type == PT_DYNAMIC;
    facts.interpreter |= segment.p_type == PT_INTERP;
  }
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    Shdr section;
    std::memcpy(&section, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof section);
    facts.symbolTable |= section.sh_type == SHT_SYMTAB;
  }
  return facts;
}

std::optional<ElfFacts> InspectElf(const std::string& path) {
  const std::string bytes = testkit::ReadFile(path);
  if (bytes.size() < EI_NIDENT || bytes.compare(0, SELFMAG, ELFMAG) != 0) return std::nullopt;
  switch (bytes[EI_CLASS]) {
    case ELFCLASS64:
      return ReadElf<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(bytes);
    case ELFCLASS32:
      return ReadElf<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(bytes);
    default:
      return std::nullopt;
  }
}

// `env -i`, then the emulator of a cross build, then the program and its arguments.
std::vector<std::string> WithEmptyEnvironment(std::vector<std::string> command) {
  std::vector<std::string> argv = {"/usr/bin/env", "-i"};
  for (const std::string& arg : testkit::Emulator()) argv.push_back(arg);
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

RunResult RunIn(const std::string& cwd, std::vector<std::string> argv) {
  RunOptions options;
  options.argv = std::move(argv);
  options.cwd = cwd;
  options.umask = 022;
  return testkit::Run(options);
}

// Where the installation puts the entries of each group, under the system directory.
const std::map<std::string, std::string> kGroupDirs = {
    {"ROOT", ""},
    {"DATA", "data/"},
    {"TEXT", "themes/default/text/"},
    {"MENUS", "themes/default/menus/"},
    {"SCRIPT", "themes/default/scripts/"},
    {"DOCS", "docs/"},
};

TEST(Release, UnpackedArchiveInstallsWithoutTheBuildMachine) {
  TempDir dir;
  // scripts/release names the archive it ships; otherwise the test packs one itself.
  std::string archive;
  if (const char* shipped = std::getenv("TAVRIX_RELEASE_ARCHIVE"); shipped && *shipped) {
    archive = shipped;
    ASSERT_TRUE(archive.ends_with("/" TAVRIX_RELEASE_NAME ".tar.gz")) << archive;
  } else {
    const RunResult pack = RunIn(dir.path(), {TAVRIX_CPACK, "-G", "TGZ", "--config",
                                              TAVRIX_CPACK_CONFIG, "-B", dir / "out"});
    ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;
    archive = dir / "out/" TAVRIX_RELEASE_NAME ".tar.gz";
  }
  ASSERT_TRUE(testkit::Exists(archive));

  ASSERT_EQ(::mkdir((dir / "unpacked").c_str(), 0755), 0);
  const RunResult unpack =
      RunIn(dir / "unpacked", {"/usr/bin/env", "tar", "-xzf", archive, "--no-same-owner"});
  ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
  // One top directory, named like the archive, holding the programs beside the package.
  const std::string top = dir / "unpacked/" TAVRIX_RELEASE_NAME;
  std::vector<std::string> expected = {
      "README.md", "install",          "install_data.tvx", "install_data.tvx.sha256",
      "tvxpack",   "unix.install.txt", "upgrade.txt",      "whatsnew.txt"};
  for (std::string& name : expected) name = TAVRIX_RELEASE_NAME "/" + name;
  EXPECT_EQ(testkit::ListFiles(dir / "unpacked"), expected);

  for (const char* program : {"install", "tvxpack"}) {
    SCOPED_TRACE(program);
    const std::string path = top + "/" + program;
    EXPECT_EQ(testkit::FileMode(path), 0755u);
    const std::optional<ElfFacts> elf = InspectElf(path);
    ASSERT_TRUE(elf.has_value());
    EXPECT_FALSE(elf->dynamicSection);
    EXPECT_FALSE(elf->interpreter);
    EXPECT_FALSE(elf->symbolTable);
    if (TAVRIX_RELEASE_MACHINE != EM_NONE) {
      EXPECT_EQ(elf->machine, TAVRIX_RELEASE_MACHINE);
    }
    EXPECT_EQ(elf->armHardFloat, std::string_view(TAVRIX_RELEASE_ARCH) == "armhf");
  }

  // The package's checksum file is one that the operator's own tool accepts.
  const RunResult sums = RunIn(top, {"/usr/bin/env", "sha256sum", "-c", "install_data.tvx.sha256"});
  EXPECT_EQ(sums.exitCode, 0) << sums.out << sums.err;
  EXPECT_EQ(sums.out, "install_data.tvx: OK\n");

  // As an operator runs it: from the unpacked directory, with nothing in the environment.
  const std::string root = dir / "bbs";
  const RunResult install = RunIn(top, WithEmptyEnvironment({"./install", "auto", root}));
  EXPECT_EQ(install.exitCode, 0) << install.out;
  EXPECT_TRUE(install.out.ends_with("\nInstallation complete\n")) << install.out;

  // Every entry of the archive in its group's directory (the theme's settings moved up to the
  // theme), the programs executable, and the documents copied beside the package's own.
  const RunResult list =
      RunIn(top, WithEmptyEnvironment({"./tvxpack", "list", "install_data.tvx"}));
  ASSERT_EQ(list.exitCode, 0) << list.err;
  std::map<std::string, mode_t> want = {
      {"docs/whatsnew.txt", 0644}, {"docs/upgrade.txt", 0644}, {"docs/unix.install.txt", 0644}};
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string group, size, flag, name;
    ASSERT_TRUE(fields >> group >> size >> flag >> name) << line;
    ASSERT_EQ(kGroupDirs.count(group), 1u) << line;
    std::string path = kGroupDirs.at(group) + name;
    if (group == "TEXT" && name == "theme.ini") path = "themes/default/theme.ini";
    want[path] = flag == "x" ? 0755 : 0644;
  }
  std::map<std::string, mode_t> installed;
  for (const std::string& path : testkit::ListFiles(root)) {
    installed[path] = testkit::FileMode(root + "/" + path);
  }
  EXPECT_EQ(installed, want);

  const std::string config = testkit::ReadFile(root + "/tavrix.dat");
  ASSERT_GT(config.size(), layout::config::kSystemDir + root.size() + 1);
  EXPECT_EQ(config.substr(layout::config::kSystemDir + 1,
                          static_cast<unsigned char>(config[layout::config::kSystemDir])),
            root + "/");
}

}  // namespace
}  // namespace tavrix
