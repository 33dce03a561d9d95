// WildcardMatch against a plain recursive matcher on short masks and names. Input: a flags byte
// (bit 0: ignore case), a mask-length byte, then the mask and the name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/wildcard.h"

namespace {

// "*" takes any run (tried from every length), "?" one byte, anything else itself; the whole
// name must be used. Answers are remembered per position pair, so runs of stars stay cheap.
class Reference {
 public:
  Reference(std::string_view mask, std::string_view name)
      : mask_(mask), name_(name), memo_((mask.size() + 1) * (name.size() + 1), -1) {}
  bool Match(std::size_t m = 0, std::size_t n = 0) {
    std::int8_t& known = memo_[m * (name_.size() + 1) + n];
    if (known < 0) known = Compute(m, n);
    return known;
  }

 private:
  bool Compute(std::size_t m, std::size_t n) {
    if (m == mask_.size()) return n == name_.size();
    if (mask_[m] == '*') {
      for (std::size_t end = n; end <= name_.size(); ++end) {
        if (Match(m + 1, end)) return true;
      }
      return false;
    }
    if (n == name_.size()) return false;
    if (mask_[m] != '?' && mask_[m] != name_[n]) return false;
    return Match(m + 1, n + 1);
  }

  std::string_view mask_;
  std::string_view name_;
  std::vector<std::int8_t> memo_;
};

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMaxMask = 24;
  constexpr std::size_t kMaxName = 40;
  if (size < 2) return 0;
  const bool ignoreCase = data[0] & 1;
  const std::size_t maskLength = data[1] % (kMaxMask + 1);
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  if (rest.size() < maskLength || rest.size() - maskLength > kMaxName) return 0;
  const std::string_view mask = rest.substr(0, maskLength);
  const std::string_view name = rest.substr(maskLength);

  const std::string foldedMask = ignoreCase ? Upper(mask) : std::string(mask);
  const std::string foldedName = ignoreCase ? Upper(name) : std::string(name);
  const bool expected = Reference(foldedMask, foldedName).Match();
  if (tavrix::WildcardMatch(mask, name, ignoreCase) != expected) {
    std::fprintf(stderr, "mask \"%s\", name \"%s\", ignoreCase %d: expected %d\n",
                 std::string(mask).c_str(), std::string(name).c_str(), ignoreCase, expected);
    std::abort();
  }
  return 0;
}
