#include "screens/full_screen.h"

namespace tavrix {

std::optional<Key> NextKey(TInput& input) {
  const std::uint8_t first = input.ReadKey();
  if (first != 0) return Key{first, false};
  const std::uint8_t code = input.ReadKey();
  // Once the input has ended ReadKey hands out 0 at once; no extended key has code 0.
  if (code == 0 && !input.Alive()) return std::nullopt;
  return Key{code, true};
}

}  // namespace tavrix
