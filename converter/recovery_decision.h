// Recovery decision: what becomes of one file that a run cut short may
// have written to, from what is known of it; nothing here touches a file.
#ifndef FERROW_CONVERTER_RECOVERY_DECISION_H
#define FERROW_CONVERTER_RECOVERY_DECISION_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/row_format.h"
#include "converter/state_file.h"

// What is known of one pending file.
struct RecoveryEvidence {
  FileKind kind;
  const char* header_line;  // a daily file's, without its line end
  // From the state file: the file's size before the run, where another
  // run's bytes came between the run's own, whether a merge's rewrite was
  // found before, and whether the file was noted with its identity.
  int64_t noted_size;
  std::vector<Gap> gaps;
  bool merge_into;
  bool identified;
  // From the file: whether it is still the one the run noted (when
  // identified); whether a recovery began to write it anew, the name now
  // leads to another file, and that file begins with what the recovery
  // wrote; its size.
  bool same_identity;
  bool replacing;
  bool replaced;
  bool as_replaced;
  int64_t size;
  // Whether the bytes after the noted size, with no gap noted, are a
  // beginning of what the run writes there, with one of its lines at
  // least: what the gathering found comparing them with the replay as it
  // read them. Where it is set, or where the replay has no line for the
  // file, neither the bytes nor the lines are gathered: a day is never
  // held whole on the way every recovery of a kill takes.
  bool runs_prefix;
  // Else, where the verdict reads them: the file's bytes, and whether they
  // are as a merge may have left a day that the run created (a daily file).
  std::string bytes;
  bool in_merge_order;
  // A day that a merge wrote anew: the lines of it that are no rows of the
  // day, as they stand.
  std::vector<std::string> foreign_lines;
  // From the replay of the run from its saved position: the lines it
  // writes into the file, in order, with their line ends, as far as the
  // replay went; and, where it went on to the input's end, a hash of each
  // line after those.
  std::vector<std::string> lines;
  std::vector<uint64_t> later_lines;
};

enum RecoveryAction {
  KEEP_FILE,   // nothing of the run is in it
  CUT_FILE,    // cut back to size
  WRITE_FILE,  // written anew as text: the run's bytes out, others' kept
  MERGE_INTO,  // a merge wrote it anew: the run's rows go in as it merges,
               // after it is written anew as text, where text is not empty
  REFUSE_FILE  // the bytes cannot tell; reason says why
};

struct RecoveryVerdict {
  RecoveryAction action;
  int64_t size;
  std::string text;
  std::string reason;
};

// Where a file stands against what the state says of it, from the state's
// evidence and the file's, before any line of the replay.
enum FileStanding {
  STANDS_MERGED,     // a day to merge into, its rewrite done or not begun
  STANDS_TO_MERGE,   // a day to merge into that was being written anew
  STANDS_RECOVERED,  // written anew by a recovery, which finished
  STANDS_REWRITTEN,  // another file than the one noted: a merge's rewrite
  STANDS_UNTOUCHED,  // another file than the one noted, found while a
                     // recovery wrote it anew: nothing of the run is in it
  STANDS_AS_NOTED    // the file noted, the run's bytes after noted_size
};

FileStanding standing_of(const RecoveryEvidence& evidence);

// What the replay of the run must gather for a file, for decide_recovery
// to decide: nothing; every line it writes there (a day written anew); or
// the lines that fill the bytes after the noted size, room of them, and
// with needs_all, a hash of each later line too (a day noted without its
// identity, whose file may have been made anew by another run). With
// compare, the bytes after the noted size are first compared with what
// the replay writes there, as they are read, and those lines are gathered
// (in a replay of their own) only when they differ.
struct ReplayNeed {
  bool compare = false;
  bool collect = false;
  size_t room = 0;
  bool rewritten = false;
  bool needs_all = false;
};

ReplayNeed replay_need(const RecoveryEvidence& evidence);

// Decides what the run's undo does to one file. The run appended, from the
// noted size on, what it writes first (the header of an empty daily file,
// or a line end after a cut-off line) and then its lines in order, perhaps
// the last of them cut off by a kill or a power cut; where it let go of the
// file and took it again after another run wrote to it, the state noted a
// gap. Any other run only appended whole lines after it (a line end first,
// where the run's last line was cut off), or a merge wrote the day anew.
// Where the bytes fit more than one split between the run's and another's,
// the longest run of the run's own is taken: another run's copies of rows
// this run writes next are then taken for its own, and the day holds them
// once. No distinct row is ever lost.
RecoveryVerdict decide_recovery(const RecoveryEvidence& evidence);

// Lines in the order of their bytes, to look a line up among them in a
// search rather than a walk: a day of one-second rows is 86,400 of them,
// and a walk for each line of a day is minutes.
struct LineIndex {
  std::vector<std::string_view> sorted;
};

// Indexes lines, which must outlive the index.
LineIndex index_lines(const std::vector<std::string>& lines);

// True when one of the lines is line, byte for byte.
bool holds_line(const LineIndex& index, std::string_view line);

// True when line is what is left of one of the lines cut off: ended by a
// later write, a proper beginning of it and then ROW_END; or, as the
// file's last line, unended, a proper beginning of it, as a merge keeps
// one that would read as a row once ended.
bool holds_cut_off(const LineIndex& index, std::string_view line);

// The hash that RecoveryEvidence::later_lines holds.
uint64_t line_hash(const char* bytes, size_t size);

#endif
