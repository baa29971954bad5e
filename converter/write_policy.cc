// Write policy: how a run treats the files it writes, the same for every
// writer.
#include "converter/write_policy.h"

bool note_first_writes(const WritePolicy& policy,
                       const std::vector<NotedFile>& files, int* error) {
  return policy.note == nullptr || policy.note(policy.context, files, error);
}

bool note_first_write(const WritePolicy& policy, const std::string& path,
                      int64_t size, int* error) {
  return note_first_writes(policy, {NotedFile{path, size}}, error);
}

bool finish_file(const WritePolicy& policy, FileHandle* file, int* error) {
  bool ok = true;
  if (policy.durable && !sync_file(file->get())) {
    *error = last_error();
    ok = false;
  }
  if (!close_stream(file) && ok) {
    *error = last_error();
    ok = false;
  }
  return ok;
}

bool note_before_creating(const WritePolicy& policy, const std::string& path,
                          bool* noted, int* error) {
  *noted = policy.note != nullptr && !file_exists(path.c_str());
  return !*noted || note_first_write(policy, path, 0, error);
}

void mark_change(const WritePolicy& policy, std::FILE* stream) {
  if (policy.mark != 0) set_modified_time(stream, policy.mark);
}
