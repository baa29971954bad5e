// File end: whether a file that is appended to ends on a finished line.
#ifndef FERROW_CONVERTER_FILE_END_H
#define FERROW_CONVERTER_FILE_END_H

#include <cstdint>
#include <cstdio>

#include "converter/row_format.h"

// Sets *ended to whether the file of the kind, of size bytes, is empty or
// ends on a finished line (ends_line): a writer cut off mid-line leaves it
// otherwise. Leaves the stream at the file's end, ready to append. False
// when reading fails.
bool ends_on_line(std::FILE* stream, int64_t size, FileKind kind, bool* ended);

#endif
