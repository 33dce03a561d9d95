// The text writers of the output object, with the "|nn" colour codes of screen texts.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/output.h"
#include "console/pipe_code.h"
#include "console/typed_text.h"
#include "support/strings.h"

namespace tavrix {

void TOutput::WriteText(std::string_view text) {
  for (char ch : text.substr(0, kShortStringMax)) PutChar(static_cast<std::uint8_t>(ch));
  Flush();
  CheckWindow();
}

void TOutput::WriteLine(std::string_view text) {
  // WriteText keeps 255 bytes, so a text of 254 or 255 bytes loses some of its line end.
  std::string line(text.substr(0, kShortStringMax));
  line += "\r\n";
  WriteText(line);
}

template <typename Draw>
void TOutput::DrawInPlace(int x, int y, std::uint8_t attr, Draw draw) {
  if (!Picture::Contains(x, y)) return;
  const std::uint8_t savedAttr = picture_.Attr();
  const int savedX = picture_.CursorX();
  const int savedY = picture_.CursorY();
  MoveWithin(x, y, Picture::kRows);
  SetTextAttr(attr);
  draw();
  SetTextAttr(savedAttr);
  MoveWithin(savedX, savedY, Picture::kRows);
  Flush();
  CheckWindow();
}

void TOutput::WriteAt(int x, int y, std::uint8_t attr, std::string_view text) {
  DrawInPlace(x, y, attr, [&] {
    for (int col = x; col <= Picture::kCols && col - x < static_cast<int>(text.size()); ++col) {
      PutCell(col, y, Cell{{text[static_cast<std::size_t>(col - x)]}, 1, attr, false});
    }
  });
}

void TOutput::WriteTypedAt(int x, int y, std::uint8_t attr, std::string_view text, int cells) {
  DrawInPlace(x, y, attr, [&] {
    const int end = std::min(x + cells, Picture::kCols + 1);  // the first cell not to write
    int col = x;
    for (std::size_t pos = 0; pos < text.size() && col < end;) {
      const std::size_t length = TypedCharLength(text, pos, Utf8());
      const auto first = static_cast<std::uint8_t>(text[pos]);
      Cell cell{{static_cast<char>(first)}, 1, attr, false};
      int width = 1;
      if (Utf8() && CompleteUtf8Char(text, pos, length) && length > 1) {
        cell.Raw = true;
        cell.Size = static_cast<std::uint8_t>(length);
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(pos), length, cell.Bytes.begin());
        width = TypedCharCells(text, pos, length);
      } else if (CurrentCharset() != Charset::kCp437 && first >= 128) {
        // No character of the terminal's: a UTF-8 sequence cut short, or ASCII only.
        cell.Bytes[0] = '?';
      }
      // A double-width character that would not fit whole is left out.
      if (col + width > end) break;
      PutCell(col, y, cell);
      // Its second cell sends nothing: the terminal has already moved past it.
      if (width == 2) PutCell(col + 1, y, Cell{{}, 0, attr, true});
      col += width;
      pos += length;
    }
  });
}

void TOutput::WritePipeAt(int x, int y, std::uint8_t attr, int width, std::string_view text) {
  text = text.substr(0, kShortStringMax);
  DrawInPlace(x, y, attr, [&] {
    // A character past the right edge is dropped but still counts against the width.
    int col = x;
    auto put = [this, y, &col](char ch) {
      if (col > Picture::kCols) return;
      PutCell(col, y, Cell{{ch}, 1, picture_.Attr(), false});
      ++col;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int code = text[i] == '|' ? PipeCode(text.substr(i + 1, 2)) : -1;
      if (code >= 16) {
        SetTextAttr(static_cast<std::uint8_t>((code - 16) * 16 + picture_.Attr() % 16));
        i += 2;
      } else if (code >= 0) {
        SetTextAttr(static_cast<std::uint8_t>((picture_.Attr() & 0xF0) | code));
        i += 2;
      } else {
        put(text[i]);
        --width;
      }
      if (width == 0) break;
    }
    for (; width > 0; --width) put(' ');
  });
}

}  // namespace tavrix
