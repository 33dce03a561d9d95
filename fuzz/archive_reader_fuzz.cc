// The archive reader over whole archives: every entry found is extracted into a target directory
// or skipped, and a plain model of the format predicts each answer of the reader. Afterwards the
// work tree must hold the archive and exactly the files that the model says were written, each
// with its entry's bytes: nothing may land outside the target directory, and an entry cut short
// leaves no part of itself.
//
// The reader ignores the file header's four reserved bytes, so they steer the walk: byte 10
// chooses the searched group, and bit i of bytes 7-9 makes the walk skip entry i (mod 24)
// instead of extracting it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "archive/entry_writer.h"
#include "archive/format.h"
#include "archive/reader.h"
#include "support/fd.h"

namespace {

namespace tvx = tavrix::tvx;

// <root>/base/ is the reader's current directory and holds the archive; <root>/base/out/ is the
// target directory. A name that climbed out of out/ would land in base/ or <root>/.
std::string gRoot;
constexpr char kArchive[] = "fuzz.tvx";

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "archive_reader_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

std::set<std::string> List(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) Fail("cannot list", dir);
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.insert(e->d_name);
    }
  }
  ::closedir(d);
  return names;
}

std::string ReadWhole(const std::string& path) {
  tavrix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) Fail("cannot read back", path);
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

std::int32_t Int32At(std::string_view bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
  return static_cast<std::int32_t>(v);
}

// The format read plainly: where the walk stands, and what the reader must answer.
struct Model {
  std::string_view bytes;
  std::string group;
  std::size_t pos = tvx::kHeaderSize;
  bool damaged = false;
  tavrix::EntryHeader entry;

  std::size_t Left() const { return bytes.size() - pos; }

  bool FindNext() {
    if (damaged) return false;
    for (;;) {
      if (Left() == 0) return false;
      if (Left() < tvx::kEntryHeaderSize) return Damage();
      const std::string_view h = bytes.substr(pos, tvx::kEntryHeaderSize);
      const std::size_t nameLength = static_cast<std::uint8_t>(h[tvx::kEntryNameOffset]);
      const std::size_t groupLength = static_cast<std::uint8_t>(h[tvx::kEntryGroupOffset]);
      const std::int32_t size = Int32At(h, tvx::kEntrySizeOffset);
      if (h.substr(0, 5) != tvx::kSignature || nameLength > tvx::kEntryNameCapacity ||
          groupLength > tvx::kEntryGroupCapacity || size < 0) {
        return Damage();
      }
      pos += tvx::kEntryHeaderSize;
      entry.FileName = std::string(h.substr(tvx::kEntryNameOffset + 1, nameLength));
      entry.GroupName = std::string(h.substr(tvx::kEntryGroupOffset + 1, groupLength));
      entry.FileSize = size;
      entry.Executable = h[tvx::kEntryExecutableOffset] != 0;
      if (group == "ALL" || entry.GroupName == group) return true;
      if (!Skip()) return false;
    }
  }

  bool Skip() {
    if (static_cast<std::size_t>(entry.FileSize) > Left()) return Damage();
    pos += static_cast<std::size_t>(entry.FileSize);
    return true;
  }

  bool Damage() {
    damaged = true;
    return false;
  }
};

bool SafeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

struct Written {
  std::string bytes;
  mode_t mode;
};

bool SameEntry(const tavrix::EntryHeader& a, const tavrix::EntryHeader& b) {
  return a.FileName == b.FileName && a.FileSize == b.FileSize && a.Executable == b.Executable &&
         a.GroupName == b.GroupName;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A file system in memory when there is one: every input writes and removes files.
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/tavrix-fuzz-archive-XXXXXX";
  if (!::mkdtemp(pattern.data())) Fail("mkdtemp");
  gRoot = pattern;
  if (::mkdir((gRoot + "/base").c_str(), 0755) != 0 ||
      ::mkdir((gRoot + "/base/out").c_str(), 0755) != 0 ||
      ::chdir((gRoot + "/base").c_str()) != 0) {
    Fail("cannot set up", gRoot);
  }
  ::umask(022);
  // The tree is removed at a normal end; after a crash it stays for a look.
  std::atexit([] {
    for (const std::string& name : List(gRoot + "/base/out")) {
      ::unlink((gRoot + "/base/out/" + name).c_str());
    }
    ::unlink((gRoot + "/base/" + kArchive).c_str());
    ::rmdir((gRoot + "/base/out").c_str());
    ::rmdir((gRoot + "/base").c_str());
    ::rmdir(gRoot.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    tavrix::UniqueFd fd(::open(kArchive, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid() || !tavrix::WriteAll(fd.get(), data, size)) Fail("cannot write the archive");
  }

  Model model;
  model.bytes = bytes;
  std::uint32_t skipBits = 0;
  if (size >= tvx::kHeaderSize) {
    static constexpr const char* kGroups[] = {"ALL", "ROOT", "DATA", "TEXT", "all", ""};
    model.group = kGroups[static_cast<std::uint8_t>(bytes[10]) % std::size(kGroups)];
    for (int i = 0; i < 3; ++i) skipBits |= static_cast<std::uint32_t>(data[7 + i]) << (8 * i);
  } else {
    model.group = "ALL";
  }
  const bool valid = size >= tvx::kHeaderSize && bytes.substr(0, 5) == tvx::kSignature &&
                     data[tvx::kHeaderVersionOffset] == 3 &&
                     data[tvx::kHeaderVersionOffset + 1] == 0;

  tavrix::ArchiveReader reader;
  tavrix::EntryWriter writer;
  if (reader.OpenArchive("fuzz", model.group) != valid) Fail("OpenArchive disagrees");
  std::map<std::string, Written> files;
  if (valid) {
    for (unsigned index = 0;; ++index) {
      const bool found = reader.FindNextEntry();
      if (found != model.FindNext()) Fail("FindNextEntry disagrees");
      if (reader.Damaged() != model.damaged) Fail("Damaged disagrees after FindNextEntry");
      if (!found) break;
      if (!SameEntry(reader.CurrentEntry(), model.entry)) Fail("entries differ");

      if (skipBits >> (index % 24) & 1) {
        reader.SkipEntry();
        model.Skip();
        if (reader.Damaged() != model.damaged) Fail("Damaged disagrees after SkipEntry");
        continue;
      }
      const tavrix::EntryHeader& e = model.entry;
      const bool ok = writer.Extract(reader, "out/").Outcome == tavrix::EntryOutcome::kDone;
      if (!SafeName(e.FileName)) {
        if (ok) Fail("an unsafe name was extracted", e.FileName);
        continue;  // nothing read: the walk goes on from the entry's data
      }
      // A whole entry replaces what its name held, keeping an earlier file's mode unless it is
      // a program; an entry cut short leaves the name as it was, with no part of it on disk.
      const std::size_t wanted = static_cast<std::size_t>(e.FileSize);
      const bool complete = wanted <= model.Left();
      if (ok != complete) Fail("Extract disagrees about", e.FileName);
      if (complete) {
        auto [it, made] = files.try_emplace(e.FileName, Written{{}, 0644});
        it->second.bytes = std::string(bytes.substr(model.pos, wanted));
        if (e.Executable) it->second.mode = 0755;
      }
      model.pos = complete ? model.pos + wanted : bytes.size();
      if (!complete) model.damaged = true;
      if (reader.Damaged() != model.damaged) Fail("Damaged disagrees after Extract");
    }
    if (reader.FindNextEntry()) Fail("an entry after the end");
  }
  reader.CloseArchive();
  reader.CloseArchive();

  // Nothing but the archive and the target directory around it, nothing but the files made in it
  // (no new file left beside them).
  if (List(gRoot) != std::set<std::string>{"base"}) Fail("something was written beside base/");
  if (List(gRoot + "/base") != std::set<std::string>{kArchive, "out"}) {
    Fail("something was written beside out/");
  }
  const std::set<std::string> made = List(gRoot + "/base/out");
  if (made.size() != files.size()) Fail("unexpected files in out/");
  for (const auto& [name, file] : files) {
    const std::string path = gRoot + "/base/out/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Fail("missing file", name);
    if ((st.st_mode & 07777) != file.mode) Fail("wrong mode on", name);
    if (ReadWhole(path) != file.bytes) Fail("wrong bytes in", name);
    ::unlink(path.c_str());
  }
  return 0;
}
