// Reject file: input lines that do not become rows, kept as they stood so
// that they can be mended and converted again.
#include "converter/reject_file.h"

#include <cstring>

#include "converter/file_end.h"
#include "converter/row_format.h"

namespace {

char reject_block[REJECT_BUFFER_SIZE];

bool fail(RejectFile* rejects, const char* action, int error) {
  return record_failure(rejects->failure, action, rejects->path, error);
}

bool write_bytes(RejectFile* rejects, const char* bytes, size_t size) {
  return size == 0 ||
         append_bytes(rejects->stream.get(), bytes, size, &rejects->end);
}

// Cuts the file back to where a write began, after it failed, and records
// the failure. Returns false.
bool fail_and_cut_back(RejectFile* rejects, int64_t size) {
  rejects->end = size;
  int cut_error = 0;
  const int error = cut_back(rejects->stream.get(), size, &cut_error);
  return record_write_failure(rejects->failure, "write reject file",
                              rejects->path, error, cut_error);
}

// Lets go of the file's lock after a write.
void let_go(RejectFile* rejects) {
  note_let_go(rejects->journal, rejects->path, rejects->end);
  unlock_file(rejects->stream.get());
}

// Opens the file when it is first needed, takes its lock and finds its end,
// ending a cut-off last line first. Returns the size before this write.
bool begin_write(RejectFile* rejects, int64_t* start) {
  int error = 0;
  if (!note_before_creating(rejects->journal, rejects->path, &error)) {
    return fail(rejects, "open reject file", error);
  }
  // A run that undid its lines may have removed the file while this one
  // waited for it: then the name is opened again.
  if (!open_held_file(rejects->path.c_str(), &rejects->stream, rejects->others,
                      nullptr, &error)) {
    return fail(rejects, "open reject file", error);
  }
  std::FILE* stream = rejects->stream.get();
  if (!file_size(stream, start)) {
    return fail(rejects, "open reject file", last_error());
  }
  if (!note_taken(rejects->journal, rejects->path, stream, *start, &error)) {
    return fail(rejects, "open reject file", error);
  }
  rejects->end = *start;
  bool ended = true;
  if (!ends_on_line(stream, *start, REJECT_FILE, &ended)) {
    return fail(rejects, "open reject file", last_error());
  }
  const std::string lead = lead_in(REJECT_FILE, "", *start, ended);
  if (!write_bytes(rejects, lead.data(), lead.size())) {
    return fail_and_cut_back(rejects, *start);
  }
  *start += static_cast<int64_t>(lead.size());
  return true;
}

// A failed write is cut back to where it began: the file keeps whole lines.
bool end_write(RejectFile* rejects, bool written, int64_t start) {
  if (!written) {
    fail_and_cut_back(rejects, start);
    let_go(rejects);
    return false;
  }
  let_go(rejects);
  return true;
}

bool flush(RejectFile* rejects) {
  if (rejects->size == 0) return true;
  int64_t start = 0;
  if (!begin_write(rejects, &start)) return false;
  const size_t size = rejects->size;
  rejects->size = 0;
  return end_write(rejects, write_bytes(rejects, rejects->buffer, size), start);
}

}  // namespace

void start_rejects(RejectFile* rejects, const std::string& path,
                   Journal* journal, const LockRelease& others,
                   Failure* failure) {
  rejects->path = path;
  rejects->stream.reset();
  rejects->buffer = reject_block;
  rejects->size = 0;
  rejects->end = 0;
  rejects->long_start = 0;
  rejects->journal = journal;
  rejects->others = others;
  rejects->failure = failure;
}

bool keeps_rejects(const RejectFile* rejects) { return !rejects->path.empty(); }

bool keep_line(RejectFile* rejects, FieldText raw) {
  const auto size = static_cast<size_t>(raw.end - raw.begin);
  const char* end = kept_line_end(raw);
  const size_t end_size = std::strlen(end);
  const size_t needed = size + end_size;
  if (REJECT_BUFFER_SIZE - rejects->size < needed && !flush(rejects)) {
    return false;
  }
  if (needed > REJECT_BUFFER_SIZE) {
    int64_t start = 0;
    if (!begin_write(rejects, &start)) return false;
    return end_write(rejects,
                     write_bytes(rejects, raw.begin, size) &&
                         write_bytes(rejects, end, end_size),
                     start);
  }
  std::memcpy(rejects->buffer + rejects->size, raw.begin, size);
  std::memcpy(rejects->buffer + rejects->size + size, end, end_size);
  rejects->size += needed;
  return true;
}

bool keep_piece(RejectFile* rejects, FieldText raw, bool first, bool last) {
  if (first) {
    if (!flush(rejects) || !begin_write(rejects, &rejects->long_start)) {
      return false;
    }
  }
  const auto size = static_cast<size_t>(raw.end - raw.begin);
  bool written = write_bytes(rejects, raw.begin, size);
  if (written && last) {
    const char* end = kept_line_end(raw);
    written = write_bytes(rejects, end, std::strlen(end));
  }
  if (!written || last) return end_write(rejects, written, rejects->long_start);
  return true;
}

bool drop_pieces(RejectFile* rejects) {
  rejects->end = rejects->long_start;
  const bool cut = truncate_file(rejects->stream.get(), rejects->long_start);
  if (!cut) fail(rejects, "write reject file", last_error());
  let_go(rejects);
  return cut;
}

bool close_rejects(RejectFile* rejects) {
  if (rejects->stream == nullptr && rejects->size == 0) return true;
  const bool flushed = flush(rejects);
  if (rejects->stream == nullptr) return flushed;
  int error = 0;
  const bool finished =
      finish_file(rejects->journal->policy, &rejects->stream, &error);
  return (finished || fail(rejects, "write reject file", error)) && flushed;
}
