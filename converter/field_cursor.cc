// Field cursor: cuts a line at a delimiter, keeping empty fields.
#include "converter/field_cursor.h"

#include "converter/byte_scan.h"

void start_fields(FieldCursor* cursor, const char* begin, const char* end) {
  cursor->next = begin;
  cursor->end = end;
}

bool next_field(FieldCursor* cursor, char delimiter, FieldText* field) {
  const char* start = cursor->next;
  if (start == nullptr) return false;
  // Leading fields are a few bytes long: a plain loop beats a library scan.
  const char* cut = start;
  while (cut < cursor->end && *cut != delimiter) ++cut;
  field->begin = start;
  field->end = cut;
  cursor->next = cut < cursor->end ? cut + 1 : nullptr;
  return true;
}

int32_t take_fields(FieldCursor* cursor, char delimiter, int32_t count,
                    FieldText* span) {
  const char* start = cursor->next;
  if (start == nullptr || count <= 0) {
    span->begin = start;
    span->end = start;
    return 0;
  }
  int32_t cuts = 0;
  const char* cut = find_nth(start, cursor->end, delimiter, count, &cuts);
  span->begin = start;
  span->end = cut;
  if (cut == cursor->end) {
    cursor->next = nullptr;
    return cuts + 1;
  }
  cursor->next = cut + 1;
  return count;
}
