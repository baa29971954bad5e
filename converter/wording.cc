// Wording: counts told in words, one line or several lines.
#include "converter/wording.h"

std::string counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}
