// TextToInt against the plain reference reading, and read back through IntToText.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/reference.h"
#include "support/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Texts are short strings: 255 bytes at most.
  if (size > 255) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::int64_t value = tavrix::TextToInt(text);
  const std::int64_t expected = tavrix::fuzz::ReferenceTextToInt(text);
  if (value != expected) {
    std::fprintf(stderr, "TextToInt gave %lld, the reference %lld\n", static_cast<long long>(value),
                 static_cast<long long>(expected));
    std::abort();
  }
  // Every value comes back from its own decimal text.
  if (tavrix::TextToInt(tavrix::IntToText(value)) != value) {
    std::fprintf(stderr, "%lld does not survive IntToText\n", static_cast<long long>(value));
    std::abort();
  }
  return 0;
}
