// wildcard_bench: the time WildcardMatch takes for one archive entry name of 80 bytes (the
// longest an entry may have), under masks made to provoke backtracking, with case folding on
// as extract mode uses it. Prints one line per mask (median nanoseconds per name over the
// rounds) and a last line "worst NS LABEL".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/wildcard.h"

namespace {

constexpr std::size_t kNameLength = 80;
constexpr int kNames = 5000;
constexpr int kRounds = 9;

struct Mask {
  std::string label;
  std::string text;
};

// Many stars with a tail that fails only at the very end: each star is retried at every
// position. Masks are kept to 255 bytes, the most a short string holds.
std::vector<Mask> HardMasks() {
  std::vector<Mask> masks;
  std::string stars;
  for (int i = 0; i < 127; ++i) stars += "*a";
  masks.push_back({"(*a) x127 + b", stars.substr(0, 254) + "b"});
  masks.push_back({"* + a x253 + b", "*" + std::string(253, 'a') + "b"});
  masks.push_back({"* + a x78 + b", "*" + std::string(78, 'a') + "b"});
  std::string mixed;
  while (mixed.size() < 250) mixed += "*?a";
  masks.push_back({"(*?a) x83 + b", mixed.substr(0, 249) + "b"});
  masks.push_back({"a* + ? x79 + *b", "a*" + std::string(79, '?') + "*b"});
  std::string pairs;
  while (pairs.size() < 252) pairs += "*ab";
  masks.push_back({"(*ab) x84 + c", pairs.substr(0, 252) + "c"});
  return masks;
}

// Names of exactly 80 bytes: runs of one letter (the worst for the masks above), two-letter
// mixtures, and names of the shape a package carries.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  std::uint32_t state = 12345;
  for (int i = 0; i < kNames; ++i) {
    std::string name;
    switch (i % 3) {
      case 0:
        name.assign(kNameLength, i % 2 ? 'a' : 'A');
        break;
      case 1:
        for (std::size_t j = 0; j < kNameLength; ++j) {
          state = state * 1103515245u + 12345u;
          name += (state >> 16) % 5 ? 'a' : 'b';
        }
        break;
      default:
        name = "screen" + std::to_string(i) + ".ans";
        name.insert(0, kNameLength - name.size(), 'x');
        break;
    }
    names.push_back(name);
  }
  return names;
}

}  // namespace

int main() {
  const std::vector<std::string> names = Names();
  double worst = 0;
  std::string worstLabel;
  volatile std::size_t sink = 0;  // keeps the calls from being optimised away
  for (const Mask& mask : HardMasks()) {
    std::vector<double> perName;
    for (int round = 0; round < kRounds; ++round) {
      std::size_t matched = 0;
      const auto start = std::chrono::steady_clock::now();
      for (const std::string& name : names) matched += tavrix::WildcardMatch(mask.text, name, true);
      const std::chrono::duration<double, std::nano> elapsed =
          std::chrono::steady_clock::now() - start;
      sink = sink + matched;
      perName.push_back(elapsed.count() / static_cast<double>(names.size()));
    }
    std::sort(perName.begin(), perName.end());
    const double median = perName[perName.size() / 2];
    std::printf("%-18s %10.0f ns per name (mask of %zu bytes)\n", mask.label.c_str(), median,
                mask.text.size());
    if (median > worst) {
      worst = median;
      worstLabel = mask.label;
    }
  }
  std::printf("worst %.0f %s\n", worst, worstLabel.c_str());
  return 0;
}
