// Wildcard: whether a file name matches a pattern, for the systems whose
// shell leaves wildcards to the program.
#ifndef FERROW_CONVERTER_WILDCARD_H
#define FERROW_CONVERTER_WILDCARD_H

#include <string>

// True when the whole name matches the pattern, where * stands for any run
// of characters, none included, and ? for exactly one; every other
// character stands for itself, compared as given (the caller folds case).
// A UTF-16 surrogate pair is one character.
bool matches_wildcard(const std::wstring& name, const std::wstring& pattern);

#endif
