#include "support/delay.h"

#include <sys/select.h>

namespace tavrix {

void Delay(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  timeval timeout{};
  timeout.tv_sec = milliseconds / 1000;
  timeout.tv_usec = (milliseconds % 1000) * 1000;
  // An interrupted wait is not resumed: a signal ends the pause early.
  ::select(0, nullptr, nullptr, nullptr, &timeout);
}

}  // namespace tavrix
