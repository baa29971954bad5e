// Write policy: how a run treats the files it writes, the same for every
// writer.
#include "converter/write_policy.h"

bool note_first_writes(const WritePolicy& policy,
                       const std::vector<NotedFile>& files, int* error) {
  return policy.note == nullptr || policy.note(policy.context, files, error);
}

bool note_first_write(const WritePolicy& policy, const std::string& path,
                      std::FILE* stream, int64_t size, int* error) {
  if (policy.note == nullptr) return true;
  NotedFile file = noted_file(path, size);
  if (!file_identity(stream, &file.identity)) {
    *error = last_error();
    return false;
  }
  file.identified = true;
  return note_first_writes(policy, {file}, error);
}

bool note_taken_again(const WritePolicy& policy, const std::string& path,
                      std::FILE* stream, int64_t left_at,
                      const FileIdentity& first, int64_t size, int* error) {
  if (policy.note == nullptr) return true;
  NotedFile file = noted_file(path, -1);
  if (!file_identity(stream, &file.identity)) {
    *error = last_error();
    return false;
  }
  if (file.identity != first) {
    // Written anew by a merge: the recovery must find the file it wrote
    // to, not this one.
    file.identified = true;
    file.identity = first;
  } else if (size > left_at) {
    file.identified = false;
    file.has_gap = true;
    file.gap = Gap{left_at, size};
  } else {
    return true;
  }
  return note_first_writes(policy, {file}, error);
}

bool note_before_creating(const WritePolicy& policy, const std::string& path,
                          bool* noted, int* error) {
  *noted = policy.note != nullptr && !file_exists(path.c_str());
  return !*noted || note_first_writes(policy, {noted_file(path, 0)}, error);
}

bool note_write(const WritePolicy& policy, const std::string& path,
                std::FILE* stream, int64_t size, bool first, bool noted_new,
                TakenFile* taken, int* error) {
  if (policy.note == nullptr) return true;
  if (!first) {
    return note_taken_again(policy, path, stream, taken->left_at,
                            taken->identity, size, error);
  }
  if (!file_identity(stream, &taken->identity)) {
    *error = last_error();
    return false;
  }
  return (noted_new && size == 0) ||
         note_first_write(policy, path, stream, size, error);
}
