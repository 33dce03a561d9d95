/*
 * ParseManifest cuts the text into lines, skips blank and "#" lines, and passes each remaining
 * line's fields from SplitFields to ParseLine. ParseLine either fills one ManifestItem or writes
 * why it refuses the line, and parsing stops at the first refusal. FindPackageFault works on
 * entries as the installer will see them. It stops at the first entry whose group is not unpacked
 * or whose group and name repeat, and only then requires the three configured files. Both report
 * names through Printable and share UnknownGroup's wording.
 */
#include "tools/manifest.h"

#include <algorithm>
#include <set>
#include <utility>

#include "tools/printable.h"
#include "tools/tvx_writer.h"

namespace tavrix {

namespace {

// Newline is absent because ParseManifest has already split on it. A carriage return left by
// "\r\n" endings counts as a trailing blank and is trimmed.
constexpr std::string_view kBlanks = " \t\r\f\v";

// The group, the flag and the rest of the line (without the blanks at its end) as the path.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  // On an all-blank line, find_last_not_of gives npos, npos + 1 wraps to 0, the line becomes
  // empty, and no fields come out.
  line = line.substr(0, line.find_last_not_of(kBlanks) + 1);
  for (std::size_t start = line.find_first_not_of(kBlanks); start != std::string_view::npos;) {
    // Once two fields are taken, the third runs to the end of the trimmed line, so "DATA 0 my
    // file.dat" gives "DATA", "0", "my file.dat". No more than three fields ever come back.
    std::size_t end = fields.size() == 2 ? line.size() : line.find_first_of(kBlanks, start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(kBlanks, end);
  }
  return fields;
}

// Joined in kPackageGroups order: "ROOT, DATA, TEXT, MENUS, SCRIPT, DOCS".
std::string GroupList() {
  std::string list;
  for (std::string_view group : kPackageGroups) {
    if (!list.empty()) list += ", ";
    list += group;
  }
  return list;
}

std::string UnknownGroup(std::string_view group) {
  std::string text = "unknown group \"";
  text.append(Printable(group)).append("\": the installer unpacks ").append(GroupList());
  return text;
}

// Checks one line with its fields; the reason for a refusal goes to error.
bool ParseLine(const std::vector<std::string_view>& fields, std::string_view baseDir,
               ManifestItem& item, std::string& error) {
  // SplitFields returns at most three fields, and ParseManifest skips blank lines, so the count
  // reported here is one or two.
  if (fields.size() != 3) {
    error = "expected GROUP FLAG PATH, found " + std::to_string(fields.size()) + " field" +
            (fields.size() == 1 ? "" : "s");
    return false;
  }
  item.Group = fields[0];
  // EntryGroupProblem judges the group first. Only a group it accepts is then looked up among the
  // unpacked groups.
  if (error = EntryGroupProblem(item.Group); !error.empty()) return false;
  if (std::find(kPackageGroups.begin(), kPackageGroups.end(), item.Group) == kPackageGroups.end()) {
    error = UnknownGroup(item.Group);
    return false;
  }
  // Only the exact texts "0" and "1" pass; "01" or "yes" is refused.
  if (fields[1] != "0" && fields[1] != "1") {
    error = "executable flag must be 0 or 1, not \"" + Printable(fields[1]) + "\"";
    return false;
  }
  item.Executable = fields[1] == "1";
  const std::string_view path = fields[2];
  // A zero byte would end the path early where the file is opened.
  if (path.find('\0') != std::string_view::npos) {
    error = "path \"" + Printable(path) + "\" holds a zero byte";
    return false;
  }
  // The name is everything after the last '/'. A path ending in '/' gives an empty name, which
  // EntryNameProblem then judges.
  const std::size_t slash = path.rfind('/');
  item.Name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (error = EntryNameProblem(item.Name); !error.empty()) return false;
  // Relative paths are joined by plain concatenation, hence the trailing "/" on baseDir: "pkg/"
  // and "bin/txd" give "pkg/bin/txd".
  item.Path = path.starts_with('/') ? std::string(path) : std::string(baseDir) + std::string(path);
  return true;
}

}  // namespace

bool ParseManifest(std::string_view text, std::string_view baseDir,
                   std::vector<ManifestItem>& items, int& errorLine, std::string& error) {
  int number = 0;
  // start = end + 1 steps past the newline. Text ending in "\n" makes no extra empty line, because
  // the loop stops once start reaches the size.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Every line is counted, skipped ones included, so errorLine matches the line's place in the
    // file.
    ++number;
    const std::size_t first = line.find_first_not_of(kBlanks);
    // Only a "#" as the first non-blank character marks a comment; a "#" inside a path is kept.
    if (first == std::string_view::npos || line[first] == '#') continue;
    ManifestItem item;
    item.Line = number;
    // On failure, the items accepted before the bad line stay in items.
    if (!ParseLine(SplitFields(line), baseDir, item, error)) {
      errorLine = number;
      return false;
    }
    items.push_back(std::move(item));
  }
  return true;
}

std::optional<PackageFault> FindPackageFault(const std::vector<PackageEntry>& entries) {
  // The views point into entries, which outlives the set.
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PackageEntry& entry = entries[i];
    // Index is the entry's position in entries; a fault found here reports that position.
    PackageFault fault{static_cast<int>(i), {}};
    if (std::find(kPackageGroups.begin(), kPackageGroups.end(), entry.Group) ==
        kPackageGroups.end()) {
      fault.Text = UnknownGroup(entry.Group);
      return fault;
    }
    if (!seen.emplace(entry.Group, entry.Name).second) {
      fault.Text.append("\"").append(Printable(entry.Name)).append("\" is in group ");
      fault.Text.append(entry.Group).append(" twice: the second would replace the first");
      return fault;
    }
  }
  // This check is reached only when no entry is at fault. A missing file keeps PackageFault's
  // default Index of -1. When several are missing, kNeeded's order decides which one is reported.
  static constexpr std::pair<std::string_view, std::string_view> kNeeded[] = {
      {"ROOT", "tavrix.dat"}, {"DATA", "mbases.dat"}, {"DATA", "fbases.dat"}};
  for (const auto& [group, name] : kNeeded) {
    if (!seen.contains({group, name})) {
      PackageFault fault;
      fault.Text.append("no ").append(name).append(" in group ").append(group);
      fault.Text.append(": the installation configures it");
      return fault;
    }
  }
  return std::nullopt;
}

}  // namespace tavrix
