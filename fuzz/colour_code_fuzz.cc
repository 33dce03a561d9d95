// PipeCode against the plain reference reading of a "|nn" colour code.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/pipe_code.h"
#include "fuzz/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The output object passes the two bytes after a "|", fewer at the end of a text.
  const std::string_view digits(reinterpret_cast<const char*>(data), size < 2 ? size : 2);
  const int code = tavrix::PipeCode(digits);
  const int expected = tavrix::fuzz::ReferencePipeCode(digits);
  if (code != expected) {
    std::fprintf(stderr, "PipeCode gave %d, the reference %d\n", code, expected);
    std::abort();
  }
  return 0;
}
