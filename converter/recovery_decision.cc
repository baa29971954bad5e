// Recovery decision: what becomes of one file that a run cut short may
// have written to, from what is known of it; nothing here touches a file.
#include "converter/recovery_decision.h"

#include <algorithm>

namespace {

RecoveryVerdict verdict(RecoveryAction action, int64_t size = 0,
                        std::string text = "", std::string reason = "") {
  return RecoveryVerdict{action, size, std::move(text), std::move(reason)};
}

RecoveryVerdict refusal(std::string reason) {
  return verdict(REFUSE_FILE, 0, "", std::move(reason));
}

// What a writer puts before its first line in the file when it holds size
// bytes: the same rule the writers follow.
std::string lead_at(const RecoveryEvidence& evidence, int64_t size) {
  const bool ended =
      size == 0 ||
      ends_line(evidence.kind, evidence.bytes[static_cast<size_t>(size) - 1]);
  return lead_in(evidence.kind, evidence.header_line, size, ended);
}

// The run's bytes in one segment it wrote whole and let go of: what it
// wrote first, then its next lines, exactly. Advances line past them.
bool is_whole_segment(const RecoveryEvidence& evidence, size_t begin,
                      size_t end, size_t* line) {
  const std::string lead = lead_at(evidence, static_cast<int64_t>(begin));
  if (evidence.bytes.compare(begin, lead.size(), lead) != 0) return false;
  size_t at = begin + lead.size();
  while (at < end) {
    if (*line >= evidence.lines.size()) return false;
    const std::string& next = evidence.lines[*line];
    if (end - at < next.size() ||
        evidence.bytes.compare(at, next.size(), next) != 0) {
      return false;
    }
    at += next.size();
    ++*line;
  }
  return at == end;
}

// The run's bytes in the last segment, from begin on: the longest prefix of
// what it writes there (lead, then its lines from line on) after which the
// rest of the file is another run's: empty, or that run's lead and at least
// one line of its own. Returns the prefix's length, or npos when none fits.
size_t runs_part(const RecoveryEvidence& evidence, size_t begin, size_t line,
                 std::string* lead, size_t* others_from) {
  const std::string& bytes = evidence.bytes;
  *lead = lead_at(evidence, static_cast<int64_t>(begin));
  // Only as much of what the run writes as the file could hold matters.
  std::string runs = *lead;
  const size_t room = bytes.size() - begin;
  for (size_t i = line; i < evidence.lines.size() && runs.size() <= room; ++i) {
    runs += evidence.lines[i];
  }
  size_t common = 0;
  const size_t most = std::min(room, runs.size());
  while (common < most && bytes[begin + common] == runs[common]) ++common;
  for (size_t length = common + 1; length-- > 0;) {
    const size_t at = begin + length;
    if (at == bytes.size()) {
      *others_from = at;
      return length;
    }
    const std::string other_lead = lead_at(evidence, static_cast<int64_t>(at));
    // Another run writes what it writes first only with a line after it.
    if (bytes.compare(at, other_lead.size(), other_lead) == 0 &&
        at + other_lead.size() < bytes.size()) {
      *others_from = at + other_lead.size();
      return length;
    }
  }
  return std::string::npos;
}

// How many of the run's lines, from line on, lie whole in the first length
// bytes of what it writes after lead.
size_t lines_within(const RecoveryEvidence& evidence, size_t line,
                    size_t length) {
  size_t count = 0;
  for (size_t i = line; i < evidence.lines.size(); ++i) {
    if (evidence.lines[i].size() > length) break;
    length -= evidence.lines[i].size();
    ++count;
  }
  return count;
}

// True when line is what a writer leaves of a row cut off in the middle
// once another write ends it: a proper beginning of the row, then ROW_END.
bool could_be_remains(const std::string& line, const std::string& row) {
  std::string_view part;
  return !line.empty() && line.back() == '\n' && cut_off_part(line, &part) &&
         begins_properly(row, part);
}

// The lines of text, each with its line end.
std::vector<std::string> lines_in(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = line_end_from(text, at);
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// True when another run's lines hold what only a merge leaves of a row of
// the run cut off: remains that are no row (a merge keeps them right after
// the header), or a row with a CR before its line end. A plain run ends the
// run's cut-off row where it stands, at the end of the run's part.
bool shows_merge(const RecoveryEvidence& evidence, const std::string& others) {
  const LineIndex runs = index_lines(evidence.lines);
  const LineIndex foreign_lines = index_lines(evidence.foreign_lines);
  for (const std::string& line : lines_in(others)) {
    // An unended last line after another's lines that begins a row of the
    // run: a merge keeps the run's cut-off row so when ended it would read
    // as a row.
    if (line.back() != '\n') return holds_cut_off(runs, line);
    if (holds_line(runs, line) || !holds_cut_off(runs, line)) continue;
    if (holds_line(foreign_lines, line) ||
        line[line.size() - ROW_END_SIZE - 1] == '\r') {
      return true;
    }
  }
  return false;
}

enum OthersVerdict { OTHERS_KEPT, OTHERS_UNKNOWN };

// Looks, in a day the run created that is in a merge's order, at what
// another run wrote after the run's part: a merge, which keeps every row
// the run wrote and sorts them among its own, may have written it anew.
// The row the run writes next, or its remains as a row, among them (with
// more beside it) may be the run's, sorted there, or another run's copy:
// the bytes cannot tell. Remains that are no row are only a merge's doing,
// and go.
OthersVerdict look_at_others(const RecoveryEvidence& evidence,
                             std::string* others, size_t next) {
  const bool known = next < evidence.lines.size();
  if (!known && next - evidence.lines.size() >= evidence.later_lines.size()) {
    return OTHERS_KEPT;
  }
  const std::vector<std::string> lines = lines_in(*others);
  std::string kept;
  for (const std::string& line : lines) {
    if (known ? line == evidence.lines[next]
              : line_hash(line.data(), line.size()) ==
                    evidence.later_lines[next - evidence.lines.size()]) {
      return OTHERS_UNKNOWN;
    }
    if (known && could_be_remains(line, evidence.lines[next])) {
      const bool is_row = std::find(evidence.foreign_lines.begin(),
                                    evidence.foreign_lines.end(),
                                    line) == evidence.foreign_lines.end();
      if (is_row && lines.size() > 1) return OTHERS_UNKNOWN;
      if (!is_row) continue;
    }
    kept += line;
  }
  *others = kept;
  return OTHERS_KEPT;
}

// A day a merge wrote anew holds every row the run wrote whole, unless it
// was a part of another row (its bytes beginning that row's), which a merge
// drops; what the merge made of the row the run was writing when it was cut
// short is the question. The merge dropped it where it began a row the
// merge wrote whole, or kept it with a line end added: as a line that is
// no row, or as a row, when with its line end it reads as one. The remains
// of any row of the run that the day lacks go before the run's rows go in:
// the one cut short is among them. Such a row has the timestamp of the
// run's row and other values: had the run gone first, the merge would have
// found the run's row there and left its own out, so it goes even where it
// was the merge's.
RecoveryVerdict merge_verdict(const RecoveryEvidence& evidence) {
  const std::vector<std::string> day = lines_in(evidence.bytes);
  const LineIndex in_day = index_lines(day);
  std::vector<std::string> lacking;
  for (const std::string& line : evidence.lines) {
    if (!holds_line(in_day, line)) lacking.push_back(line);
  }
  if (lacking.empty()) return verdict(MERGE_INTO);
  const LineIndex runs = index_lines(evidence.lines);
  const LineIndex cut_short = index_lines(lacking);
  std::string text;
  bool remains = false;
  for (const std::string& line : day) {
    if (holds_line(runs, line) || !holds_cut_off(cut_short, line)) {
      text += line;
      continue;
    }
    remains = true;
  }
  return verdict(MERGE_INTO, 0, remains ? text : "");
}

}  // namespace

LineIndex index_lines(const std::vector<std::string>& lines) {
  LineIndex index;
  index.sorted.assign(lines.begin(), lines.end());
  std::sort(index.sorted.begin(), index.sorted.end());
  return index;
}

bool holds_line(const LineIndex& index, std::string_view line) {
  return std::binary_search(index.sorted.begin(), index.sorted.end(), line);
}

bool holds_cut_off(const LineIndex& index, std::string_view line) {
  std::string_view part;
  return cut_off_part(line, &part) && begins_one_of(index.sorted, part);
}

uint64_t line_hash(const char* bytes, size_t size) {
  return hash_bytes(HASH_START, bytes, size);
}

FileStanding standing_of(const RecoveryEvidence& evidence) {
  // A day found written anew by a merge stays one to merge into; its
  // rewrite without the run's remains may not have been made yet.
  if (evidence.merge_into) {
    return evidence.replacing && !evidence.replaced ? STANDS_TO_MERGE
                                                    : STANDS_MERGED;
  }
  const bool other_file = evidence.identified && !evidence.same_identity;
  if (!evidence.replacing) {
    return other_file ? STANDS_REWRITTEN : STANDS_AS_NOTED;
  }
  // A recovery cut short after it wrote the file anew: the run's bytes are
  // gone from it already. Another file that does not begin as the recovery
  // wrote it is a merge's rewrite of the day as it was.
  if (evidence.replaced) {
    return evidence.as_replaced ? STANDS_RECOVERED : STANDS_REWRITTEN;
  }
  return other_file ? STANDS_UNTOUCHED : STANDS_AS_NOTED;
}

ReplayNeed replay_need(const RecoveryEvidence& evidence) {
  const bool daily = evidence.kind == DAILY_FILE;
  ReplayNeed need;
  switch (standing_of(evidence)) {
    case STANDS_MERGED:
    case STANDS_RECOVERED:
    case STANDS_UNTOUCHED:
      break;
    case STANDS_TO_MERGE:
    case STANDS_REWRITTEN:
      // A merge's rewrite: every line of the run for it, wherever it
      // stands. A reject file is refused whatever its lines.
      if (daily || evidence.merge_into) {
        need.collect = true;
        need.room = SIZE_MAX;
        need.rewritten = true;
      }
      break;
    case STANDS_AS_NOTED:
      if (evidence.size > evidence.noted_size) {
        // The run's bytes, if in one piece, are compared as they are read;
        // around another run's, they are picked out of the whole file.
        need.compare = evidence.gaps.empty();
        need.collect = true;
        need.room = static_cast<size_t>(evidence.size - evidence.noted_size);
        need.needs_all = daily && !evidence.identified;
      }
      break;
  }
  return need;
}

RecoveryVerdict decide_recovery(const RecoveryEvidence& evidence) {
  switch (standing_of(evidence)) {
    case STANDS_MERGED:
      return verdict(MERGE_INTO);
    case STANDS_TO_MERGE:
      return merge_verdict(evidence);
    case STANDS_RECOVERED:
    case STANDS_UNTOUCHED:
      return verdict(KEEP_FILE);
    case STANDS_REWRITTEN:
      if (evidence.kind == DAILY_FILE) return merge_verdict(evidence);
      return refusal("it is not the file that run wrote to any more");
    case STANDS_AS_NOTED:
      break;
  }
  // Nothing after the run's part: every byte after the noted size is the
  // run's, whatever line the kill cut off.
  if (evidence.runs_prefix) return verdict(CUT_FILE, evidence.noted_size);
  const bool daily = evidence.kind == DAILY_FILE;
  // A day noted ahead of the input that the run has no row for: it never
  // wrote to it.
  if (evidence.lines.empty()) return verdict(KEEP_FILE);

  const std::string& bytes = evidence.bytes;
  const auto noted = static_cast<size_t>(evidence.noted_size);
  if (bytes.size() <= noted) return verdict(KEEP_FILE);
  const std::string after = std::to_string(evidence.noted_size);

  // The segments the run wrote whole before it let go of the file: each
  // stays only as what it wrote first, so that the other run's bytes after
  // it keep leaning on it.
  std::string text = bytes.substr(0, noted);
  size_t begin = noted;
  size_t line = 0;
  for (const Gap& gap : evidence.gaps) {
    const auto end = static_cast<size_t>(gap.end);
    const auto start = static_cast<size_t>(gap.start);
    if (start > bytes.size() || end < begin ||
        !is_whole_segment(evidence, begin, end, &line)) {
      return refusal("it does not hold what that run wrote after byte " +
                     after + " before another run wrote to it");
    }
    text += lead_at(evidence, static_cast<int64_t>(begin));
    text.append(bytes, end, start - end);
    begin = start;
  }

  std::string lead;
  size_t others_from = 0;
  const size_t runs = runs_part(evidence, begin, line, &lead, &others_from);
  if (runs == std::string::npos) {
    return refusal("it holds rows that run did not write after byte " + after);
  }
  if (others_from < bytes.size()) {
    const size_t written =
        runs > lead.size() ? lines_within(evidence, line, runs - lead.size())
                           : 0;
    std::string others = bytes.substr(others_from);
    if (daily && !evidence.identified && evidence.in_merge_order &&
        shows_merge(evidence, others)) {
      return merge_verdict(evidence);
    }
    if (daily && !evidence.identified && evidence.in_merge_order) {
      if (look_at_others(evidence, &others, line + written) == OTHERS_UNKNOWN) {
        return refusal(
            "another run wrote to it since, and a row that this run writes "
            "stands among that run's after byte " +
            after + ": it may be that run's copy or a merge's rewrite");
      }
    }
    text += lead;
    text += others;
  }
  if (text == bytes) return verdict(KEEP_FILE);
  // A cut that kept another run's bytes would leave them where the run's
  // own stood, for a recovery cut short after it to take for the run's:
  // only a cut back to the noted size is its own proof of being done.
  if (text.size() == noted) return verdict(CUT_FILE, evidence.noted_size);
  return verdict(WRITE_FILE, 0, std::move(text));
}
