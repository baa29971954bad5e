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
  // Nothing to write (no lead-in) is no change to mark.
  if (size == 0) return true;
  clear_error();
  if (std::fwrite(bytes, 1, size, rejects->stream.get()) != size) return false;
  mark_change(rejects->policy, rejects->stream.get());
  return true;
}

// Opens the file if it is not open yet and takes its lock. A run that
// undid its lines may have removed the file while this one waited: then
// the name is opened again.
bool open_and_lock(RejectFile* rejects) {
  for (;;) {
    if (rejects->stream == nullptr) {
      rejects->stream = open_for_appending(rejects->path.c_str());
      if (rejects->stream == nullptr) {
        return fail(rejects, "open reject file", last_error());
      }
      std::setvbuf(rejects->stream.get(), nullptr, _IONBF, 0);
    }
    if (!try_lock_file(rejects->stream.get()) &&
        (!rejects->others.release(rejects->others.context) ||
         !lock_file(rejects->stream.get()))) {
      return fail(rejects, "open reject file", last_error());
    }
    if (names_stream(rejects->path.c_str(), rejects->stream.get())) {
      return true;
    }
    rejects->stream.reset();
  }
}

// Opens the file when it is first needed, takes its lock and finds its end,
// ending a cut-off last line first. Returns the size before this write.
bool begin_write(RejectFile* rejects, int64_t* start) {
  bool noted = false;
  int error = 0;
  if (!rejects->opened &&
      !note_before_creating(rejects->policy, rejects->path, &noted, &error)) {
    return fail(rejects, "open reject file", error);
  }
  if (!open_and_lock(rejects)) return false;
  std::FILE* stream = rejects->stream.get();
  if (!file_size(stream, start)) {
    return fail(rejects, "open reject file", last_error());
  }
  if (!rejects->opened) {
    rejects->opened = true;
    if ((!noted || *start != 0) &&
        !note_first_write(rejects->policy, rejects->path, *start, &error)) {
      return fail(rejects, "open reject file", error);
    }
  }
  bool ended = true;
  if (!ends_on_line(stream, *start, &ended)) {
    return fail(rejects, "open reject file", last_error());
  }
  const std::string lead = lead_in(REJECT_FILE, "", *start, ended);
  if (!write_bytes(rejects, lead.data(), lead.size())) {
    error = last_error();
    truncate_file(stream, *start);
    mark_change(rejects->policy, stream);
    return fail(rejects, "write reject file", error);
  }
  *start += static_cast<int64_t>(lead.size());
  return true;
}

// A failed write is cut back to where it began: the file keeps whole lines.
bool end_write(RejectFile* rejects, bool written, int64_t start) {
  if (!written) {
    const int error = last_error();
    truncate_file(rejects->stream.get(), start);
    mark_change(rejects->policy, rejects->stream.get());
    unlock_file(rejects->stream.get());
    return fail(rejects, "write reject file", error);
  }
  unlock_file(rejects->stream.get());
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
                   const WritePolicy& policy, const LockRelease& others,
                   Failure* failure) {
  rejects->path = path;
  rejects->stream.reset();
  rejects->buffer = reject_block;
  rejects->size = 0;
  rejects->opened = false;
  rejects->long_start = 0;
  rejects->policy = policy;
  rejects->others = others;
  rejects->failure = failure;
}

bool keeps_rejects(const RejectFile* rejects) { return !rejects->path.empty(); }

bool keep_line(RejectFile* rejects, FieldText raw) {
  const auto size = static_cast<size_t>(raw.end - raw.begin);
  const bool add_lf = lacks_line_end(raw);
  const size_t needed = size + (add_lf ? 1 : 0);
  if (REJECT_BUFFER_SIZE - rejects->size < needed && !flush(rejects)) {
    return false;
  }
  if (needed > REJECT_BUFFER_SIZE) {
    int64_t start = 0;
    if (!begin_write(rejects, &start)) return false;
    return end_write(rejects,
                     write_bytes(rejects, raw.begin, size) &&
                         (!add_lf || write_bytes(rejects, "\n", 1)),
                     start);
  }
  std::memcpy(rejects->buffer + rejects->size, raw.begin, size);
  rejects->size += size;
  if (add_lf) rejects->buffer[rejects->size++] = '\n';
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
  if (written && last && lacks_line_end(raw)) {
    written = write_bytes(rejects, "\n", 1);
  }
  if (!written || last) return end_write(rejects, written, rejects->long_start);
  return true;
}

bool drop_pieces(RejectFile* rejects) {
  const bool cut = truncate_file(rejects->stream.get(), rejects->long_start);
  mark_change(rejects->policy, rejects->stream.get());
  if (!cut) fail(rejects, "write reject file", last_error());
  unlock_file(rejects->stream.get());
  return cut;
}

bool close_rejects(RejectFile* rejects) {
  if (rejects->stream == nullptr && rejects->size == 0) return true;
  const bool flushed = flush(rejects);
  if (rejects->stream == nullptr) return flushed;
  int error = 0;
  const bool finished = finish_file(rejects->policy, &rejects->stream, &error);
  return (finished || fail(rejects, "write reject file", error)) && flushed;
}
