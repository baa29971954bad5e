// State file: where an incremental run goes on, and what it must undo when
// the run before it was cut short; text that a person can read.
#ifndef FERROW_CONVERTER_STATE_FILE_H
#define FERROW_CONVERTER_STATE_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "converter/platform.h"

// The bytes on both sides of the saved position that must be unchanged for
// a run to go on from it.
struct Fingerprint {
  uint64_t head_size;  // bytes from the start of the input
  uint64_t head_hash;
  uint64_t window_size;  // bytes just before the position
  uint64_t window_hash;
};

// Where another run's bytes lie among a run's own in a file the run let go
// of and took again: the run's bytes ended at end, and went on at start.
struct Gap {
  int64_t end;
  int64_t start;
};

// A file that a run not yet committed may have appended to, and its size
// before the run.
struct PendingFile {
  std::string path;  // absolute
  int64_t size = 0;
  bool is_rejects = false;  // the reject file, else a daily file
  // The file the run wrote to, where it was known when noted: a file the
  // run created itself is noted before it exists.
  bool identified = false;
  FileIdentity identity;
  std::vector<Gap> gaps;  // in the order of the file
  // A day that a merge wrote anew since the run: the run's rows go into it
  // as a merge puts them, until a run commits.
  bool merge_into = false;
  // The file a recovery began to write anew without the run's bytes, and
  // the size and hash of what it writes: once the name leads to another
  // file that begins so, that is done.
  bool replacing = false;
  FileIdentity replaced;
  int64_t replaced_size = 0;
  uint64_t replaced_hash = 0;
};

struct StateRecord {
  std::string program;
  std::string version;
  std::string input;      // absolute, for the reader's information
  std::string saved;      // UTC time of the last save
  uint64_t position = 0;  // every line before it is converted
  Fingerprint fingerprint = {};
  std::vector<PendingFile> pending;  // non-empty: a run may be cut short
};

// Window sizes: a cheap check, not a full rescan.
constexpr uint64_t FINGERPRINT_SPAN = 4096;

std::string format_state(const StateRecord& state);

// Reads the text of a state file. False when it is not one; error then
// says which line is wrong.
bool parse_state(const std::string& text, StateRecord* state,
                 std::string* error);

// FNV-1a, 64 bits, continued from hash.
uint64_t hash_bytes(uint64_t hash, const char* bytes, size_t size);
constexpr uint64_t HASH_START = 14695981039346656037ULL;

#endif
