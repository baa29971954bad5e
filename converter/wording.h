// Wording: counts told in words, one line or several lines.
#ifndef FERROW_CONVERTER_WORDING_H
#define FERROW_CONVERTER_WORDING_H

#include <cstdint>
#include <string>

// The count and the noun that goes with it: "1 line", "0 lines", "2 lines".
std::string counted(uint64_t count, const char* one, const char* many);

#endif
