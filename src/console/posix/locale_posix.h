// Whether the user's locale speaks UTF-8, for the console and for
// tolvane-call, which both show code page 437's glyphs on such a terminal.
// Only asked, never kept: the locale is put back as it was, because the
// door's own code is byte-exact and must not see a locale's idea of letters
// or numbers.
#pragma once

bool localeIsUtf8();
