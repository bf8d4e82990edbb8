// Values from files as messages and the log show them.
#include "base/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* sentence;
  std::string value;
  std::string shown;
};

TEST(EscapedText, NoQuoteBackslashOrControlByteStandsInTheValue) {
  const Case cases[] = {
      {"plain text stands as it is", "John Caller", "John Caller"},
      {"a quote and a backslash are escaped like other unsafe bytes", "EVE\" outcome=x \\",
       "EVE\\x22 outcome=x \\x5c"},
      {"line ends, escape and bytes beyond ASCII are escaped", "a\r\n\x1b[2J\x94\x7f",
       "a\\x0d\\x0a\\x1b[2J\\x94\\x7f"},
      {"a NUL is escaped", std::string("a\0b", 3), "a\\x00b"},
      {"a value longer than the limit is cut, and says so", std::string(70, 'N'),
       std::string(64, 'N') + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(escapedText(c.value, 64), c.shown) << c.sentence;
}

TEST(ShownPath, StopsAtTheFirstByteOutsidePrintableAsciiAndAt255Bytes) {
  const Case cases[] = {
      {"a plain path stands whole", "/bbs/node1/SFDOORS.DAT", "/bbs/node1/SFDOORS.DAT"},
      {"a NEL ends it",
       "/bbs/SFDOORS.DAT\x85"
       "20\x85N\x85"
       "DRAGON",
       "/bbs/SFDOORS.DAT..."},
      {"a Unicode line separator ends it",
       "/bbs/SFDOORS.DAT\xe2\x80\xa8"
       "DRAGON",
       "/bbs/SFDOORS.DAT..."},
      {"a control byte ends it", "NODE7.DAT\x0bSECRET", "NODE7.DAT..."},
      {"a path of 255 bytes stands whole", std::string(255, 'p'), std::string(255, 'p')},
      {"a longer one is cut at 255", std::string(256, 'p'), std::string(255, 'p') + "..."},
      {"an empty path is empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shownPath(c.value), c.shown) << c.sentence;
}

}  // namespace
