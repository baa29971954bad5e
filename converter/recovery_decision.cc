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
      size == 0 || evidence.bytes[static_cast<size_t>(size) - 1] == '\n';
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

// True when a line among the other run's bytes is the one that the run
// writes next after the part of it found in the file.
bool others_hold_next_line(const RecoveryEvidence& evidence, size_t from,
                           size_t next) {
  const std::string& bytes = evidence.bytes;
  const bool known = next < evidence.lines.size();
  if (!known && next - evidence.lines.size() >= evidence.later_lines.size()) {
    return false;
  }
  while (from < bytes.size()) {
    const size_t end = std::min(bytes.find('\n', from), bytes.size() - 1) + 1;
    const size_t size = end - from;
    if (known ? bytes.compare(from, size, evidence.lines[next]) == 0
              : line_hash(bytes.data() + from, size) ==
                    evidence.later_lines[next - evidence.lines.size()]) {
      return true;
    }
    from = end;
  }
  return false;
}

// The lines of text, each with its line end.
std::vector<std::string> lines_in(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// A day a merge wrote anew holds every row the run wrote whole; what the
// merge made of the row the run was writing when it was cut short is the
// question. The merge dropped it where it began a row the merge wrote
// whole, or kept it with a line end added: as a line that is no row, or as
// a row, when with its line end it reads as one. The remains are the run's
// own, to go before its rows go in; a row that may be them may as well be
// another run's, and then the bytes cannot tell. A row cut between its CR
// and its LF is no row that any run writes.
RecoveryVerdict merge_verdict(const RecoveryEvidence& evidence) {
  const std::vector<std::string> day = lines_in(evidence.bytes);
  const auto in_day = [&day](const std::string& line) {
    return std::find(day.begin(), day.end(), line) != day.end();
  };
  const auto next = std::find_if(evidence.lines.begin(), evidence.lines.end(),
                                 [&in_day](const std::string& line) {
                                   return !in_day(line);
                                 });
  if (next == evidence.lines.end()) return verdict(MERGE_INTO);
  const std::string& cut_short = *next;
  std::string text;
  bool remains = false;
  for (const std::string& line : day) {
    const size_t part = line.size() - ROW_END_SIZE;
    const bool runs_row = std::find(evidence.lines.begin(),
                                    evidence.lines.end(),
                                    line) != evidence.lines.end();
    const bool could_be = !runs_row && line.size() > ROW_END_SIZE &&
                          line.compare(part, ROW_END_SIZE, ROW_END) == 0 &&
                          part < cut_short.size() &&
                          cut_short.compare(0, part, line, 0, part) == 0;
    if (!could_be) {
      text += line;
      continue;
    }
    const bool is_row = std::find(evidence.foreign_lines.begin(),
                                  evidence.foreign_lines.end(),
                                  line) == evidence.foreign_lines.end();
    if (is_row && line[part - 1] != '\r') {
      return refusal("a merge wrote it anew since, and its row " +
                     line.substr(0, part) +
                     " may be what remains of the row this run was writing "
                     "when it was cut short, or another run's");
    }
    remains = true;
  }
  return verdict(MERGE_INTO, 0, remains ? text : "");
}

}  // namespace

uint64_t line_hash(const char* bytes, size_t size) {
  return hash_bytes(HASH_START, bytes, size);
}

RecoveryVerdict decide_recovery(const RecoveryEvidence& evidence) {
  const bool daily = evidence.kind == DAILY_FILE;
  // A day found written anew by a merge stays one to merge into; its
  // rewrite without the run's remains may not have been made yet.
  if (evidence.merge_into) {
    if (evidence.replacing && !evidence.replaced) {
      return merge_verdict(evidence);
    }
    return verdict(MERGE_INTO);
  }
  // A recovery cut short after it wrote the file anew: the run's bytes are
  // gone from it already. Another file that does not begin as the recovery
  // wrote it is a merge's rewrite of the day as it was.
  const bool rewritten =
      evidence.replacing
          ? evidence.replaced && !evidence.as_replaced
          : evidence.identified && !evidence.same_identity;
  if (evidence.replacing && evidence.replaced && evidence.as_replaced) {
    return verdict(KEEP_FILE);
  }
  if (rewritten) {
    if (daily) return merge_verdict(evidence);
    return refusal("it is not the file that run wrote to any more");
  }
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
  const size_t runs =
      runs_part(evidence, begin, line, &lead, &others_from);
  if (runs == std::string::npos) {
    return refusal("it holds rows that run did not write after byte " + after);
  }
  if (others_from < bytes.size()) {
    // A day the run created may have been written anew by a merge since,
    // which keeps every row the run wrote, sorted among its own. Where the
    // day is in a merge's order and the row the run writes next stands
    // among the other's, the bytes cannot tell whether the run wrote it
    // (and a merge sorted it there) or another run wrote a copy.
    const size_t written =
        runs > lead.size() ? lines_within(evidence, line, runs - lead.size())
                           : 0;
    if (daily && !evidence.identified && evidence.in_merge_order &&
        others_hold_next_line(evidence, others_from, line + written)) {
      return refusal(
          "another run wrote to it since, and rows that this run writes "
          "stand among that run's after byte " +
          after + ": they may be that run's copies or a merge's rewrite");
    }
    text += lead;
    text.append(bytes, others_from, std::string::npos);
  }
  if (text == bytes) return verdict(KEEP_FILE);
  // A cut that kept another run's bytes would leave them where the run's
  // own stood, for a recovery cut short after it to take for the run's:
  // only a cut back to the noted size is its own proof of being done.
  if (text.size() == noted) return verdict(CUT_FILE, evidence.noted_size);
  return verdict(WRITE_FILE, 0, std::move(text));
}
