// The QR code through libqrencode (Debian's libqrencode-dev), at error
// correction level M, which a phone still reads off a screen with glare.
#include <qrencode.h>

#include <string>

#include "console/posix/locale_posix.h"
#include "programs/qr_code.h"

namespace {

constexpr int kQuietZone = 4;
constexpr char kDarkOnLight[] = "\x1b[30;47m";
constexpr char kPlain[] = "\x1b[0m";

}  // namespace

std::string qrCodeDrawing(const std::string& text) {
  if (!localeIsUtf8()) return "";
  QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
  if (code == nullptr) return "";
  const int width = code->width;
  const int size = width + 2 * kQuietZone;
  auto dark = [&](int row, int column) {
    row -= kQuietZone;
    column -= kQuietZone;
    if (row < 0 || column < 0 || row >= width || column >= width) return false;
    return (code->data[row * width + column] & 1) != 0;
  };
  std::string drawing;
  for (int row = 0; row < size; row += 2) {
    drawing += kDarkOnLight;
    for (int column = 0; column < size; ++column) {
      const bool top = dark(row, column);
      const bool bottom = row + 1 < size && dark(row + 1, column);
      if (top && bottom) {
        drawing += "\u2588";  // full block
      } else if (top) {
        drawing += "\u2580";  // upper half block
      } else if (bottom) {
        drawing += "\u2584";  // lower half block
      } else {
        drawing += ' ';
      }
    }
    drawing += kPlain;
    drawing += '\n';
  }
  QRcode_free(code);
  return drawing;
}
