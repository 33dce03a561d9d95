#include "support/wildcard.h"

#include <string_view>

namespace tavrix {

namespace {

char Fold(char ch, bool ignoreCase) {
  return ignoreCase && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
}

}  // namespace

bool WildcardMatch(std::string_view mask, std::string_view name, bool ignoreCase) {
  if (mask == name) return true;
  // A mask of stars alone takes every name, the empty one too; a run of stars means the
  // same as one star, so the loop below needs no reduction of the mask.
  if (!mask.empty() && mask.find_first_not_of('*') == std::string_view::npos) return true;
  if (mask.empty() || name.empty()) return false;

  // Only the most recent star is ever revisited: whatever an earlier star would take
  // instead, the later star can take as well, so giving up on it loses no match.
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t m = 0;
  std::size_t n = 0;
  std::size_t starMask = kNoStar;  // the mask byte after the latest star
  std::size_t starName = 0;        // where that star's run ends so far
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = ++m;
      starName = n;
    } else if (m < mask.size() &&
               (mask[m] == '?' || Fold(mask[m], ignoreCase) == Fold(name[n], ignoreCase))) {
      ++m;
      ++n;
    } else if (starMask != kNoStar) {
      m = starMask;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace tavrix
