#include "installer/install_paths.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

namespace tavrix {

namespace {

constexpr std::string_view kSemaphore = "semaphore/";
constexpr std::string_view kLocalQwk = "localqwk/";
constexpr std::string_view kEchomailIn = "echomail/in/";
constexpr std::string_view kEchomailUnsecure = "echomail/in/unsecure/";
constexpr std::string_view kEchomailOut = "echomail/out/primary/";

}  // namespace

void DeriveSystemSubdirectories(InstallPaths& paths) {
  const std::string& s = paths.SystemDir;
  paths.SemaphoreDir = s + std::string(kSemaphore);
  paths.LocalQwkDir = s + std::string(kLocalQwk);
  paths.EchomailInDir = s + std::string(kEchomailIn);
  paths.EchomailUnsecureDir = s + std::string(kEchomailUnsecure);
  paths.EchomailOutDir = s + std::string(kEchomailOut);
}

std::size_t LongestSystemSubdirectory() {
  constexpr std::array<std::string_view, 5> all{kSemaphore, kLocalQwk, kEchomailIn,
                                                kEchomailUnsecure, kEchomailOut};
  std::size_t longest = 0;
  for (auto sub : all) longest = std::max(longest, sub.size());
  return longest;
}

std::string AbsoluteDirectory(std::string_view directory, std::string_view base) {
  if (!directory.empty() && directory.front() == '/') return std::string(directory);
  std::string result(base);
  while (!result.empty() && result.back() == '/') result.pop_back();
  std::size_t start = 0;
  while (start < directory.size()) {
    std::size_t slash = directory.find('/', start);
    if (slash == std::string_view::npos) slash = directory.size();
    const std::string_view level = directory.substr(start, slash - start);
    if (!level.empty() && level != ".") {
      result += '/';
      result += level;
    }
    start = slash + 1;
  }
  // A directory in normal form keeps its closing "/"; one that ends in "\" keeps that.
  if (result.empty() || directory.empty() || directory.back() == '/') result += '/';
  return result;
}

std::optional<std::string> CurrentDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr || buffer[0] != '/') return std::nullopt;
  return std::string(buffer);
}

namespace {

constexpr std::string InstallPaths::*kFields[] = {
    &InstallPaths::SystemDir,      &InstallPaths::DataDir,
    &InstallPaths::LogsDir,        &InstallPaths::MsgBaseDir,
    &InstallPaths::ThemeDir,       &InstallPaths::SemaphoreDir,
    &InstallPaths::EchomailInDir,  &InstallPaths::EchomailUnsecureDir,
    &InstallPaths::EchomailOutDir, &InstallPaths::LocalQwkDir,
};

}  // namespace

bool MakeAbsolute(InstallPaths& paths) {
  const std::optional<std::string> base = CurrentDirectory();
  if (!base) return false;
  for (auto field : kFields) paths.*field = AbsoluteDirectory(paths.*field, *base);
  return true;
}

std::optional<std::string> TooLongDirectory(const InstallPaths& paths) {
  for (auto field : kFields) {
    if ((paths.*field).size() > kMaxDirectoryLength) return paths.*field;
  }
  return std::nullopt;
}

}  // namespace tavrix
