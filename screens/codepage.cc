#include "screens/codepage.h"

#include <string>

#include "console/colours.h"
#include "console/cp437.h"
#include "support/strings.h"

namespace tavrix {

namespace {

constexpr std::uint8_t kFullBlock = 219;

// The answer that a key gives, or 0. Besides the digits, the Alt keys whose scan codes are the
// digits' bytes answer as they always have: Alt+N is "1", Alt+M is "2".
char Answer(const Key& key) {
  if (key.Name == KeyName::kChar && key.Typed >= '1' && key.Typed <= '3') return key.Typed;
  if (key.Name == KeyName::kAlt && key.Typed == 'n') return '1';
  if (key.Name == KeyName::kAlt && key.Typed == 'm') return '2';
  return 0;
}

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
    const char answer = Answer(*key);
    if (answer == '2') {
      out.SetCharset(Charset::kUtf8);
      screen.Input.DelIsBackspace = true;
      return Flow::GoOn();
    }
    // A terminal that shows neither line gets plain ASCII from here on.
    if (answer == '3') out.SetCharset(Charset::kAscii);
    if (answer == '1' || answer == '3') return Flow::GoOn();
  }
}

}  // namespace tavrix
