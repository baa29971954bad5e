// Write policy: how a run treats the files it writes, the same for every
// writer.
#include "converter/write_policy.h"

bool note_first_writes(const WritePolicy& policy,
                       const std::vector<NotedFile>& files, int* error) {
  return policy.note == nullptr || policy.note(policy.context, files, error);
}

namespace {

// The file at path noted with its size and identity.
bool note_first_write(const WritePolicy& policy, const std::string& path,
                      const FileIdentity& identity, int64_t size, int* error) {
  NotedFile file = noted_file(path, size);
  file.identity = identity;
  file.identified = true;
  return note_first_writes(policy, {file}, error);
}

// Where the file the run takes again no longer ends where the run left it,
// or is another file now, the state says so before the run writes to it
// again. Nothing is noted when the file is as the run left it.
bool note_taken_again(const WritePolicy& policy, const std::string& path,
                      std::FILE* stream, const TakenFile& taken, int64_t size,
                      int* error) {
  NotedFile file = noted_file(path, -1);
  if (!file_identity(stream, &file.identity)) {
    *error = last_error();
    return false;
  }
  if (file.identity != taken.identity) {
    // Written anew by a merge: the recovery must find the file it wrote
    // to, not this one.
    file.identified = true;
    file.identity = taken.identity;
  } else if (size > taken.left_at) {
    file.identified = false;
    file.has_gap = true;
    file.gap = Gap{taken.left_at, size};
  } else {
    return true;
  }
  return note_first_writes(policy, {file}, error);
}

}  // namespace

void start_journal(Journal* journal, const WritePolicy& policy) {
  journal->policy = policy;
  journal->taken.clear();
  journal->noted_absent.clear();
}

bool has_noted(const Journal& journal, const std::string& path) {
  return journal.noted_absent.count(path) != 0 ||
         journal.taken.count(path) != 0;
}

bool note_absent(Journal* journal, const std::vector<std::string>& paths,
                 int* error) {
  if (!notes_files(journal) || paths.empty()) return true;
  std::vector<NotedFile> batch;
  batch.reserve(paths.size());
  for (const std::string& path : paths) batch.push_back(noted_file(path, 0));
  if (!note_first_writes(journal->policy, batch, error)) return false;
  journal->noted_absent.insert(paths.begin(), paths.end());
  return true;
}

bool note_before_creating(Journal* journal, const std::string& path,
                          int* error) {
  if (!notes_files(journal) || has_noted(*journal, path) ||
      file_exists(path.c_str())) {
    return true;
  }
  return note_absent(journal, {path}, error);
}

bool note_taken(Journal* journal, const std::string& path, std::FILE* stream,
                int64_t size, int* error) {
  if (!notes_files(journal)) return true;
  const auto taken = journal->taken.find(path);
  if (taken != journal->taken.end()) {
    return note_taken_again(journal->policy, path, stream, taken->second, size,
                            error);
  }
  TakenFile first{FileIdentity{}, size};
  if (!file_identity(stream, &first.identity)) {
    *error = last_error();
    return false;
  }
  const bool noted_new = journal->noted_absent.count(path) != 0 && size == 0;
  if (!noted_new &&
      !note_first_write(journal->policy, path, first.identity, size, error)) {
    return false;
  }
  journal->taken.emplace(path, first);
  return true;
}

void note_let_go(Journal* journal, const std::string& path, int64_t end) {
  if (!notes_files(journal)) return;
  const auto taken = journal->taken.find(path);
  if (taken != journal->taken.end()) taken->second.left_at = end;
}
