// Wildcard: whether a file name matches a pattern, for the systems whose
// shell leaves wildcards to the program.
#include "converter/wildcard.h"

namespace {

bool in_range(wchar_t unit, wchar_t low, wchar_t high) {
  return unit >= low && unit <= high;
}

// How many code units the character at index takes.
size_t character_size(const std::wstring& text, size_t index) {
  const bool pair = in_range(text[index], 0xD800, 0xDBFF) &&
                    index + 1 < text.size() &&
                    in_range(text[index + 1], 0xDC00, 0xDFFF);
  return pair ? 2 : 1;
}

}  // namespace

bool matches_wildcard(const std::wstring& name, const std::wstring& pattern) {
  size_t at = 0;
  size_t from = 0;
  // Where the last * stands, and where in the name its run now ends: on a
  // mismatch the run takes one more character. Only the last * ever needs
  // to, so the match is linear in the name for each *.
  size_t star = std::wstring::npos;
  size_t star_end = 0;
  while (at < name.size()) {
    if (from < pattern.size() && pattern[from] == L'*') {
      star = from++;
      star_end = at;
    } else if (from < pattern.size() && pattern[from] == L'?') {
      at += character_size(name, at);
      ++from;
    } else if (from < pattern.size() && pattern[from] == name[at]) {
      ++at;
      ++from;
    } else if (star != std::wstring::npos) {
      star_end += character_size(name, star_end);
      at = star_end;
      from = star + 1;
    } else {
      return false;
    }
  }
  while (from < pattern.size() && pattern[from] == L'*') ++from;
  return from == pattern.size();
}
