// Crunched screen images: the decoder against a plain reading of the stream codes, then the
// drawing of the decoded picture through an output object that writes nowhere (or to /dev/null),
// which must leave the scroll region as it was. Input: four parameter bytes (screen height, last
// column, first column, first row; the first also picks the output object), then the stream.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "console/crunched_image.h"
#include "console/output.h"
#include "support/fd.h"

namespace {

using tavrix::ScreenImage;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "crunched_image_fuzz: %s\n", what);
  std::abort();
}

// The stream read code by code. Cells outside the 60 x 160 layout are dropped; the row and
// column stop one past it; a run code whose operands are missing ends the stream.
void ReferenceDecode(std::span<const std::uint8_t> data, int screenHeight, ScreenImage& image) {
  image.Cells = {};
  int attr = 7, row = 1, col = 1;
  auto put = [&](std::uint8_t ch) {
    if (row <= ScreenImage::kRows && col <= ScreenImage::kCols) {
      image.Cells[row - 1][col - 1] = {static_cast<std::uint8_t>(attr), ch};
    }
    if (col <= ScreenImage::kCols) ++col;
  };
  for (std::size_t k = 0; k < data.size(); ++k) {
    const int b = data[k];
    if (b <= 15) {
      attr = (attr / 16) * 16 + b;
    } else if (b <= 23) {
      attr = (b - 16) * 16 + attr % 16;
    } else if (b == 24) {
      if (row <= ScreenImage::kRows) ++row;
      col = 1;
    } else if (b == 25) {
      if (k + 1 >= data.size()) break;
      const int n = data[++k];
      for (int i = 0; i <= n; ++i) put(' ');
    } else if (b == 26) {
      if (k + 2 >= data.size()) break;
      const int n = data[k + 1];
      const std::uint8_t ch = data[k + 2];
      k += 2;
      for (int i = 0; i <= n; ++i) put(ch);
    } else if (b >= 32) {
      put(static_cast<std::uint8_t>(b));
    }
  }
  image.EndX = static_cast<std::uint8_t>(col);
  image.EndY = static_cast<std::uint8_t>(std::min(row, screenHeight));
  image.EndAttr = static_cast<std::uint8_t>(attr);
}

bool SameLayout(const ScreenImage& a, const ScreenImage& b) {
  for (int r = 0; r < ScreenImage::kRows; ++r) {
    for (int c = 0; c < ScreenImage::kCols; ++c) {
      if (a.Cells[r][c].Attr != b.Cells[r][c].Attr || a.Cells[r][c].Ch != b.Cells[r][c].Ch) {
        return false;
      }
    }
  }
  return a.EndX == b.EndX && a.EndY == b.EndY && a.EndAttr == b.EndAttr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int screenHeight = 1 + data[0] % ScreenImage::kRows;
  const std::span<const std::uint8_t> stream(data + 4, size - 4);

  // Two layouts of 19 KB each: kept off the stack.
  auto decoded = std::make_unique<ScreenImage>();
  auto expected = std::make_unique<ScreenImage>();
  tavrix::DecodeCrunchedImage(stream, screenHeight, *decoded);
  ReferenceDecode(stream, screenHeight, *expected);
  if (!SameLayout(*decoded, *expected)) Fail("the decoder and the reference differ");

  // Drawing: widths and positions as callers might pass them, also beyond the screen.
  const int width = data[1];
  const int x = 1 + data[2] % 200;
  const int y = 1 + data[3] % 80;
  tavrix::UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!null.valid()) Fail("no /dev/null");
  tavrix::TOutput out(data[0] & 0x80, null.get());
  if (data[0] & 0x40) out.SetCharset(tavrix::Charset::kUtf8);
  // A scroll region below the top, as the screens set one for scrolling text.
  const int top = 1 + data[1] % out.ScreenHeight();
  out.SetScrollRegion(top, out.ScreenHeight(), false);
  const int windowTop = out.RegionTop();
  const int windowBottom = out.RegionBottom();
  out.DrawCrunchedImage(stream, width, x, y);

  if (out.RegionTop() != windowTop || out.RegionBottom() != windowBottom) {
    Fail("the scroll region changed");
  }
  ScreenImage atScreen;
  tavrix::DecodeCrunchedImage(stream, out.ScreenHeight(), atScreen);
  if (out.TextAttr() != atScreen.EndAttr) Fail("the attribute is not the stream's last");
  // The cursor ends where the stream ended, kept on the screen and above the region's bottom.
  if (out.CursorX() != std::clamp<int>(atScreen.EndX, 1, out.ScreenWidth()) ||
      out.CursorY() != std::clamp<int>(atScreen.EndY, 1, windowBottom)) {
    Fail("the cursor is not at the stream's end");
  }
  return 0;
}
