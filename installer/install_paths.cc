#include "installer/install_paths.h"

#include <algorithm>
#include <array>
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

}  // namespace tavrix
