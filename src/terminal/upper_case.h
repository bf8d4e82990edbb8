// Upper-casing as the door does it everywhere (the command tail, the local-run
// answer, the graphics flags, the caller's keys): a to z only. Every other
// byte, code page 437's accented letters and anything above 127 included,
// stays as it is, whatever the system's locale would say.
#pragma once

#include <string>

inline char upperCased(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperCased(std::string text) {
  for (char& c : text) c = upperCased(c);
  return text;
}
