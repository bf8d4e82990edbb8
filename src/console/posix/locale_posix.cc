// The locale's character set by its name, as nl_langinfo gives it.
#include "console/posix/locale_posix.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <string>

bool localeIsUtf8() {
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string keep = current != nullptr ? current : "C";
  bool utf8 = false;
  if (setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  }
  setlocale(LC_CTYPE, keep.c_str());
  return utf8;
}
