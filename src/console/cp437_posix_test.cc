// Code page 437 against the C library's own converter, which POSIX systems
// have and Windows does not.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "console/cp437.h"

namespace {

std::string glyph(unsigned char byte) {
  std::string out;
  appendCp437Glyph(out, byte);
  return out;
}

// The system's own converter knows the upper half of the page; the lower
// half is the PC's pictures, which converters keep as controls.
TEST(Cp437, UpperHalfAgreesWithTheSystemsConverter) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter here";
  for (int byte = 128; byte < 256; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1)) << byte;
    EXPECT_EQ(glyph(static_cast<unsigned char>(byte)), std::string(out, outp)) << byte;
  }
  iconv_close(cd);
}

}  // namespace
