// State file: where an incremental run goes on, and what it must undo when
// the run before it was cut short; text that a person can read.
#include "converter/state_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

constexpr char MAGIC[] = "ferrow state 1";

// Paths are kept one to a line: control bytes and '%' are written as %XX.
std::string escape(const std::string& text) {
  // Bytes below 0x20, 0x7F and '%' become '%' and two upper-case hex digits, so a path never holds
  // a line break and reads back exactly through unescape: "a\tb%" becomes "a%09b%25". Blanks stay,
  // since readers split only at the first blank.
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    // A '%' needs two characters after it: a trailing "%4" fails, while "%41" at the very end,
    // with i + 2 one below the size, is read.
    if (i + 2 >= text.size()) return false;
    const int high = hex_digit(text[i + 1]);
    const int low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

bool read_number(const std::string& text, uint64_t* value) {
  // Plain decimal with no sign or blank, at most the 20 digits of UINT64_MAX; the test below
  // refuses anything past it, so "18446744073709551616" fails and one less is read.
  if (text.empty() || text.size() > 20) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

bool read_hash(const std::string& text, uint64_t* value) {
  // Exactly 16 hex digits, the zero-padded form format_state writes. Sixteen digits fill 64 bits,
  // so no overflow test is needed, and a short hash such as "ff" is refused.
  if (text.size() != 16) return false;
  uint64_t number = 0;
  for (char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return false;
    number = number * 16 + static_cast<uint64_t>(digit);
  }
  *value = number;
  return true;
}

// Splits "key rest" at the first blank.
void split(const std::string& line, std::string* key, std::string* rest) {
  // With no blank, key is the whole line and rest empty, as for "merge-into". With several, rest
  // keeps the later ones, so "pending-daily 12 /a b/c" gives rest "12 /a b/c".
  const size_t blank = line.find(' ');
  *key = line.substr(0, blank);
  *rest = blank == std::string::npos ? "" : line.substr(blank + 1);
}

// How one key's text after the blank is read into the record.
using ReadValue = bool (*)(const std::string& rest, StateRecord* state);

bool read_program(const std::string& rest, StateRecord* state) {
  state->program = rest;
  return true;
}

bool read_version(const std::string& rest, StateRecord* state) {
  state->version = rest;
  return true;
}

bool read_input(const std::string& rest, StateRecord* state) {
  return unescape(rest, &state->input);
}

bool read_saved(const std::string& rest, StateRecord* state) {
  state->saved = rest;
  return true;
}

bool read_position(const std::string& rest, StateRecord* state) {
  return read_number(rest, &state->position);
}

// "<size> <hash>", the size in decimal, the hash in 16 hex digits.
bool read_span(const std::string& rest, uint64_t* size, uint64_t* hash) {
  // "4096 0123456789abcdef" gives size 4096 and that hash; any text after the hash makes its part
  // longer than 16 and fails.
  std::string size_text;
  std::string hash_text;
  split(rest, &size_text, &hash_text);
  return read_number(size_text, size) && read_hash(hash_text, hash);
}

bool read_head(const std::string& rest, StateRecord* state) {
  return read_span(rest, &state->fingerprint.head_size,
                   &state->fingerprint.head_hash);
}

bool read_window(const std::string& rest, StateRecord* state) {
  return read_span(rest, &state->fingerprint.window_size,
                   &state->fingerprint.window_hash);
}

// "<size> <path>": a file that a run cut short may have appended to.
bool read_pending(const std::string& rest, bool is_rejects,
                  StateRecord* state) {
  // The path is all the text after the size, blanks included; the size must fit int64_t and the
  // path must not be empty. The entry goes last in pending, where the identity, gap, merge-into
  // and replacing lines that follow find it.
  std::string size_text;
  std::string path;
  split(rest, &size_text, &path);
  uint64_t size = 0;
  PendingFile file;
  file.is_rejects = is_rejects;
  if (!read_number(size_text, &size) || size > INT64_MAX ||
      !unescape(path, &file.path) || file.path.empty()) {
    return false;
  }
  file.size = static_cast<int64_t>(size);
  state->pending.push_back(file);
  return true;
}

// Lines that say more of the pending file listed just before them.
PendingFile* last_pending(StateRecord* state) {
  return state->pending.empty() ? nullptr : &state->pending.back();
}

// "<volume> <index>", both decimal.
bool read_identity_text(const std::string& rest, FileIdentity* identity) {
  std::string volume;
  std::string index;
  split(rest, &volume, &index);
  return read_number(volume, &identity->volume) &&
         read_number(index, &identity->index);
}

bool read_identity(const std::string& rest, StateRecord* state) {
  PendingFile* file = last_pending(state);
  if (file == nullptr || !read_identity_text(rest, &file->identity)) {
    return false;
  }
  file->identified = true;
  return true;
}

// "<end> <start>": the run's bytes ended at end and went on at start.
bool read_gap(const std::string& rest, StateRecord* state) {
  PendingFile* file = last_pending(state);
  std::string end_text;
  std::string start_text;
  split(rest, &end_text, &start_text);
  uint64_t end = 0;
  uint64_t start = 0;
  // Gaps must come in file order, with each end strictly below its start. The first end must be at
  // least the file's size before the run, and each later end at least the previous gap's start.
  // With size 100 and "gap 150 200", a following "gap 180 250" fails and "gap 200 250" is read.
  if (file == nullptr || !read_number(end_text, &end) ||
      !read_number(start_text, &start) || start > INT64_MAX || end >= start) {
    return false;
  }
  const int64_t last =
      file->gaps.empty() ? file->size : file->gaps.back().start;
  if (static_cast<int64_t>(end) < last) return false;
  file->gaps.push_back(
      {static_cast<int64_t>(end), static_cast<int64_t>(start)});
  return true;
}

bool read_merge_into(const std::string& rest, StateRecord* state) {
  PendingFile* file = last_pending(state);
  // Takes no text after the key, and is refused on a reject file's entry or before any pending
  // line.
  if (file == nullptr || !rest.empty() || file->is_rejects) return false;
  file->merge_into = true;
  return true;
}

// "<volume> <index> <size> <hash>": the file replaced, and what replaces it.
bool read_replacing(const std::string& rest, StateRecord* state) {
  PendingFile* file = last_pending(state);
  std::string volume;
  std::string others;
  std::string index;
  std::string written;
  // Two splits take off the volume and index, which are joined again for read_identity_text; what
  // follows the index, size then hash, goes to read_span.
  split(rest, &volume, &others);
  split(others, &index, &written);
  uint64_t size = 0;
  if (file == nullptr ||
      !read_identity_text(volume + " " + index, &file->replaced) ||
      !read_span(written, &size, &file->replaced_hash) || size > INT64_MAX) {
    return false;
  }
  file->replaced_size = static_cast<int64_t>(size);
  file->replacing = true;
  return true;
}

// File times were once a run's mark on the files it changed; the line
// of a state file saved then is read and has no use now.
bool read_mark(const std::string& rest, StateRecord*) {
  // A malformed mark line still fails the parse, though its value is dropped.
  uint64_t mark = 0;
  return read_number(rest, &mark);
}

bool read_pending_daily(const std::string& rest, StateRecord* state) {
  return read_pending(rest, false, state);
}

bool read_pending_rejects(const std::string& rest, StateRecord* state) {
  return read_pending(rest, true, state);
}

struct StateKey {
  const char* name;
  ReadValue read;
  bool required;  // once at least; the others may repeat or be absent
};

// Required keys may repeat, the last value winning. Each pending-daily or pending-rejects line
// adds an entry, and the four keys after them change only the entry most recently added, so their
// place in the file matters.
const StateKey STATE_KEYS[] = {
    {"program", read_program, true},
    {"version", read_version, true},
    {"input", read_input, true},
    {"saved", read_saved, true},
    {"position", read_position, true},
    {"head", read_head, true},
    {"window", read_window, true},
    {"mark", read_mark, false},
    {"pending-daily", read_pending_daily, false},
    {"pending-rejects", read_pending_rejects, false},
    {"identity", read_identity, false},
    {"gap", read_gap, false},
    {"merge-into", read_merge_into, false},
    {"replacing", read_replacing, false},
};
constexpr size_t STATE_KEY_COUNT = sizeof STATE_KEYS / sizeof STATE_KEYS[0];

}  // namespace

// Each byte is XORed in, then the hash is multiplied by the FNV 64-bit prime, wrapping modulo
// 2^64. Because it goes on from hash, hashing "ab" at once equals hashing "a", then "b" from that
// result, so input can be hashed in pieces.
uint64_t hash_bytes(uint64_t hash, const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The lines are written in the order parse_state reads them: the magic line, a comment it skips
// for its '#', the required keys, then each pending file followed by its own identity, gap,
// merge-into and replacing lines. program, version and saved are written as they stand; only paths
// are escaped.
std::string format_state(const StateRecord& state) {
  char numbers[160];
  std::string text = std::string(MAGIC) + "\n";
  text += "# Where " + state.program +
          " --state goes on. Delete this file to convert the input from "
          "its start.\n";
  text += "program " + state.program + "\n";
  text += "version " + state.version + "\n";
  text += "input " + escape(state.input) + "\n";
  text += "saved " + state.saved + "\n";
  std::snprintf(numbers, sizeof numbers,
                "position %" PRIu64 "\nhead %" PRIu64 " %016" PRIx64
                "\nwindow %" PRIu64 " %016" PRIx64 "\n",
                state.position, state.fingerprint.head_size,
                state.fingerprint.head_hash, state.fingerprint.window_size,
                state.fingerprint.window_hash);
  text += numbers;
  for (const PendingFile& file : state.pending) {
    std::snprintf(numbers, sizeof numbers, "%s %" PRId64 " ",
                  file.is_rejects ? "pending-rejects" : "pending-daily",
                  file.size);
    text += numbers + escape(file.path) + "\n";
    if (file.identified) {
      std::snprintf(numbers, sizeof numbers,
                    "identity %" PRIu64 " %" PRIu64 "\n", file.identity.volume,
                    file.identity.index);
      text += numbers;
    }
    for (const Gap& gap : file.gaps) {
      std::snprintf(numbers, sizeof numbers, "gap %" PRId64 " %" PRId64 "\n",
                    gap.end, gap.start);
      text += numbers;
    }
    if (file.merge_into) text += "merge-into\n";
    if (file.replacing) {
      std::snprintf(numbers, sizeof numbers,
                    "replacing %" PRIu64 " %" PRIu64 " %" PRId64 " %016" PRIx64
                    "\n",
                    file.replaced.volume, file.replaced.index,
                    file.replaced_size, file.replaced_hash);
      text += numbers;
    }
  }
  return text;
}

// Values go into state as they are read: pending entries add to any it already holds, and a failed
// parse may leave it partly filled.
bool parse_state(const std::string& text, StateRecord* state,
                 std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  bool seen[STATE_KEY_COUNT] = {};
  while (std::getline(lines, line)) {
    ++number;
    *error = "line " + std::to_string(number);
    if (number == 1) {
      if (line != MAGIC) return false;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::string key;
    std::string rest;
    split(line, &key, &rest);
    size_t found = 0;
    while (found < STATE_KEY_COUNT && key != STATE_KEYS[found].name) ++found;
    if (found == STATE_KEY_COUNT || !STATE_KEYS[found].read(rest, state)) {
      return false;
    }
    seen[found] = true;
  }
  *error = "a missing line";
  for (size_t i = 0; i < STATE_KEY_COUNT; ++i) {
    if (STATE_KEYS[i].required && !seen[i]) return false;
  }
  // number > 0 refuses empty text. The head and the window both lie before the saved position, so
  // neither size may exceed it: position 100 with head size 4096 is refused.
  return number > 0 && state->fingerprint.head_size <= state->position &&
         state->fingerprint.window_size <= state->position;
}
