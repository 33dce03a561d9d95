#include "screens/codepage.h"

#include <string>

#include "console/cp437.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr std::uint8_t kGrey = 7;
constexpr std::uint8_t kWhiteOnBlue = 31;
constexpr std::uint8_t kFullBlock = 219;

}  // namespace

Flow CodepageEvaluation(FullScreen& screen) {
  TOutput& out = screen.Output;
  out.ClearScreen();
  out.SetTextAttr(kWhiteOnBlue);
  out.WriteLine(" Tavrix BBS Installation > Codepage Evaluation" + RepeatChar(' ', 34));
  out.SetTextAttr(kGrey);
  out.WriteLine("Which line below shows a solid \"block\" character correctly?");
  out.WriteLine("");
  // Both lines go out byte for byte: the output does not convert anything yet.
  out.WriteLine("(1) Block: " + std::string(1, static_cast<char>(kFullBlock)));
  out.WriteLine("(2) Block: " + CharToUTF8(kFullBlock));
  out.WriteLine("");
  out.WriteLine("(3) Neither line is showing blocks");
  out.WriteLine("");
  out.WriteText("Enter selection: ");

  for (;;) {
    const std::optional<Key> key = NextKey(screen);
    if (!key) return Flow::End(KeysEndedCode(screen));
    if (key->code == '2') {
      out.UseUTF8 = true;
      screen.Input.DelIsBackspace = true;
      return Flow::GoOn();
    }
    // A terminal that shows neither line gets plain ASCII from here on.
    if (key->code == '3') out.UseAscii = true;
    if (key->code == '1' || key->code == '3') return Flow::GoOn();
  }
}

}  // namespace tavrix
