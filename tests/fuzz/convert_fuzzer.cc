// Fuzz target: converts arbitrary bytes with both profiles, twice, and
// compares the daily files with a plain reference model of the format, then
// checks the invariants that every daily file must keep. Then it grows the
// same bytes in steps drawn from them, with --state after each: the files
// must be what one plain run over the finished lines writes. Last, it cuts
// the lines into overlapping downloads and merges them in several orders:
// the files must be the model's rows, each once, in time order; and merges
// them into days that plain runs left with repeats, conflicts and rows cut
// off anywhere, as a model of the merge says.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "converter/day_figures.h"
#include "converter/driver.h"
#include "profiles/ferrow.h"
#include "profiles/ferrow_g.h"

namespace {

using Files = std::map<std::string, std::string>;

const ConverterProfile* const PROFILES[] = {&FERROW_PROFILE, &FERROW_G_PROFILE};
const char INPUT_NAME[] = "input.raw";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

// --- The reference model: the format's rules written as plainly as
// possible, sharing no code with the converter.

bool leap(long year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The leading-integer rule; false when the digits overflow 32-bit signed.
bool model_integer(const std::string& text, long* value) {
  size_t i = 0;
  while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i]) != nullptr &&
         text[i] != '\0') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i++] == '-';
  }
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 2147483648LL) return false;
  }
  if (!negative && magnitude > 2147483647LL) return false;
  *value = static_cast<long>(negative ? -magnitude : magnitude);
  return true;
}

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t cut = text.find(at, start);
    if (cut == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, cut - start));
    start = cut + 1;
  }
}

// Each line as it stood, LF included; a last line without LF is a line too.
// A byte-order mark before the first is no part of it.
std::vector<std::string> raw_lines(const std::string& input) {
  std::string text = input.substr(0, input.find('\x1a'));
  if (input.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  // A line ends at LF, CR LF, or a CR alone.
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    line += text[i];
    if (text[i] == '\n' || (text[i] == '\r' && text.compare(i + 1, 1, "\n"))) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// True when the converter refuses the input whole: it begins as a gzip,
// bzip2, xz or zstd file does.
bool model_refuses(const std::string& input) {
  std::string text = input.substr(0, input.find('\x1a'));
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  const bool bzip2 = text.compare(0, 3, "BZh") == 0 && text.size() > 3 &&
                     text[3] >= '1' && text[3] <= '9';
  if (text.compare(0, 2, "\x1F\x8B") == 0 || bzip2 ||
      text.compare(0, 6,
                   std::string("\xFD"
                               "7zXZ\0",
                               6)) == 0 ||
      text.compare(0, 4, "\x28\xB5\x2F\xFD") == 0) {
    return true;
  }
  return false;
}

// The daily files, and in *rejects what the reject file gets, in
// *rejected how many lines that is.
Files model(const std::string& input, const ConverterProfile& profile,
            std::string* rejects, size_t* rejected = nullptr) {
  Files files;
  rejects->clear();
  size_t lines_rejected = 0;
  for (const std::string& raw : raw_lines(input)) {
    const bool ended = raw.back() == '\n' || raw.back() == '\r';
    const std::string kept = ended ? raw : raw + '\n';
    std::string line;
    for (char c : raw) {
      if (c != '\r' && c != '\n') line += c;
    }
    const std::vector<std::string> fields = split(line, ',');
    if (fields.size() < 4) {
      *rejects += kept;
      ++lines_rejected;
      continue;
    }
    long number[4];
    bool fits = true;
    for (size_t i = 0; i < 4; ++i) {
      fits = fits && model_integer(fields[i], &number[i]);
    }
    const long seconds = number[0], year = number[1], day = number[2],
               hhmm = number[3];
    if (!fits || year <= 1900 || day < 1 || day > (leap(year) ? 366 : 365)) {
      *rejects += kept;
      ++lines_rejected;
      continue;
    }
    const int lengths[12] = {
        31, leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long month = 1, rest = day;
    while (rest > lengths[month - 1]) rest -= lengths[month++ - 1];
    char name[128];
    std::snprintf(name, sizeof name, "%04ld-%02ld-%02ld_ZORL_Raw_Data_SN%s.csv",
                  year, month, rest, profile.serial_text);
    char stamp[128];
    std::snprintf(stamp, sizeof stamp, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld",
                  year, month, rest, hhmm / 100, hhmm % 100, seconds);
    std::string& file = files[name];
    if (file.empty()) file = std::string(profile.header_line) + "\r\n";
    file += stamp;
    const auto count = static_cast<size_t>(profile.value_count);
    for (size_t i = 4; i < 4 + count; ++i) {
      file += ',';
      if (i < fields.size()) file += fields[i];
    }
    file += "\r\n";
  }
  if (rejected != nullptr) *rejected = lines_rejected;
  return files;
}

// --- The invariants, checked on what the converter wrote.

void check_invariants(const std::string& name, const std::string& content,
                      const ConverterProfile& profile) {
  int year = 0, month = 0, day = 0;
  char serial[16] = {0};
  char tail[8] = {0};
  if (std::sscanf(name.c_str(), "%d-%2d-%2d_ZORL_Raw_Data_SN%15[0-9].%7s",
                  &year, &month, &day, serial, tail) != 5 ||
      std::strcmp(tail, "csv") != 0) {
    fail("daily file name " + name);
  }
  const int lengths[12] = {
      31, leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year <= 1900 || month < 1 || month > 12 || day < 1 ||
      day > lengths[month - 1]) {
    fail("no such date in " + name);
  }
  const std::string header = std::string(profile.header_line) + "\r\n";
  if (content.compare(0, header.size(), header) != 0) fail("header of " + name);
  if (content.find(profile.header_line, 1) != std::string::npos) {
    fail("second header in " + name);
  }
  size_t row_start = header.size();
  while (row_start < content.size()) {
    const size_t end = content.find("\r\n", row_start);
    if (end == std::string::npos) fail("unfinished row in " + name);
    const std::string row = content.substr(row_start, end - row_start);
    if (row.find_first_of("\r\n") != std::string::npos) {
      fail("bare CR or LF in " + name);
    }
    long commas = 0;
    for (char c : row) commas += c == ',';
    if (commas != profile.value_count) fail("column count in " + name);
    row_start = end + 2;
  }
}

// --- The work folder.

Files read_daily_files() {
  Files files;
  DIR* folder = opendir(".");
  if (folder == nullptr) fail("cannot list the work folder");
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == INPUT_NAME ||
        name.compare(0, 7, "rejects") == 0 ||
        name.compare(0, 5, "merge") == 0 || name.compare(0, 5, "state") == 0) {
      continue;
    }
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) fail("cannot read " + name);
    std::string content;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      content.append(buffer, got);
    }
    std::fclose(file);
    files[name] = content;
  }
  closedir(folder);
  return files;
}

std::string read_file(const char* name) {
  std::string content;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return content;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    content.append(buffer, got);
  }
  std::fclose(file);
  return content;
}

const char* const REJECT_NAMES[] = {"rejects6", "rejects9"};
const char* const STATE_NAMES[] = {"state6", "state9"};

void write_input(const std::string& input) {
  std::FILE* file = std::fopen(INPUT_NAME, "wb");
  if (file == nullptr) fail("cannot write the input");
  std::fwrite(input.data(), 1, input.size(), file);
  std::fclose(file);
}

void clear_folder() {
  for (const auto& old : read_daily_files()) std::remove(old.first.c_str());
  for (size_t i = 0; i < 2; ++i) {
    std::remove(REJECT_NAMES[i]);
    std::remove(STATE_NAMES[i]);
    std::remove((std::string(STATE_NAMES[i]) + ".lock").c_str());
  }
}

void convert_all() {
  for (size_t i = 0; i < 2; ++i) {
    const std::string option = std::string("--rejects=") + REJECT_NAMES[i];
    const char* const arguments[] = {option.c_str(), INPUT_NAME};
    if (run_conversion(2, arguments, *PROFILES[i]) != EXIT_OK) {
      fail("conversion failed");
    }
  }
}

size_t count_lines(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// What an incremental run has taken once the input stops growing: up to
// the last line end that a later byte cannot change (a CR last may yet get
// its LF), or everything when 0x1A ends the input.
std::string finished_part(const std::string& input) {
  if (input.find('\x1a') != std::string::npos) return input;
  size_t end = 0;
  for (size_t i = 0; i + 1 < input.size(); ++i) {
    if (input[i] == '\n' || (input[i] == '\r' && input[i + 1] != '\n')) {
      end = i + 1;
    }
  }
  if (!input.empty() && input.back() == '\n') end = input.size();
  return input.substr(0, end);
}

// Up to four growth steps, drawn from the input's own bytes so that a
// failing input replays the same steps.
std::vector<size_t> growth_steps(const std::string& input) {
  uint64_t seed = 14695981039346656037ull;
  for (char c : input)
    seed = (seed ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  std::vector<size_t> ends;
  const size_t count = seed % 4;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    ends.push_back(static_cast<size_t>((seed >> 33) % (input.size() + 1)));
  }
  std::sort(ends.begin(), ends.end());
  ends.push_back(input.size());
  return ends;
}

void check_incremental(const std::string& input) {
  clear_folder();
  for (size_t end : growth_steps(input)) {
    write_input(input.substr(0, end));
    for (size_t i = 0; i < 2; ++i) {
      const std::string state = std::string("--state=") + STATE_NAMES[i];
      const std::string rejects = std::string("--rejects=") + REJECT_NAMES[i];
      const char* const arguments[] = {state.c_str(), rejects.c_str(),
                                       INPUT_NAME};
      // A step refused whole writes nothing; a later step takes its lines.
      if (run_conversion(3, arguments, *PROFILES[i]) != EXIT_OK &&
          !model_refuses(input.substr(0, end))) {
        fail("incremental run failed");
      }
    }
  }
  Files expected;
  for (size_t i = 0; i < 2; ++i) {
    std::string expected_rejects;
    for (auto& made :
         model(finished_part(input), *PROFILES[i], &expected_rejects)) {
      expected.insert(made);
    }
    if (read_file(REJECT_NAMES[i]) != expected_rejects) {
      fail("incremental reject file differs from one plain run");
    }
  }
  if (read_daily_files() != expected) {
    fail("incremental daily files differ from one plain run");
  }
}

// --- The merge model: a day's rows once each, ordered by the time of day
// that their hour, minute and second give, then by their bytes.

int64_t model_time(const std::string& row) {
  long hour = 0, minute = 0, second = 0;
  std::sscanf(row.c_str() + 11, "%ld:%ld:%ld", &hour, &minute, &second);
  return int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

// The merged file, or false when two different rows share a timestamp:
// then which one stays depends on the order of the inputs.
bool model_merge(const std::string& file, size_t header, std::string* merged) {
  std::vector<std::pair<int64_t, std::string>> rows;
  for (size_t at = header; at < file.size();) {
    const size_t end = file.find("\r\n", at) + 2;
    const std::string row = file.substr(at, end - at);
    rows.emplace_back(model_time(row), row);
    at = end;
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  *merged = file.substr(0, header);
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& row = rows[i].second;
    if (i > 0) {
      const std::string& before = rows[i - 1].second;
      if (before.substr(0, before.find(',')) == row.substr(0, row.find(','))) {
        return false;
      }
    }
    *merged += row;
  }
  return true;
}

void write_named(const char* name, const std::string& content) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) fail(std::string("cannot write ") + name);
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

void merge_runs(const std::vector<const char*>& inputs) {
  for (const ConverterProfile* profile : PROFILES) {
    std::vector<const char*> arguments = {"--merge"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    if (run_conversion(static_cast<int>(arguments.size()), arguments.data(),
                       *profile) != EXIT_OK) {
      fail("merging run failed");
    }
  }
}

void run_plainly(const char* input) {
  for (const ConverterProfile* profile : PROFILES) {
    const char* arguments[] = {input};
    if (run_conversion(1, arguments, *profile) != EXIT_OK) {
      fail("plain run failed");
    }
  }
}

// True when part, a row, is a part of whole, another: its bytes without
// the line end begin whole's.
bool model_part(const std::string& part, const std::string& whole) {
  return part.size() < whole.size() &&
         whole.compare(0, part.size() - 2, part, 0, part.size() - 2) == 0;
}

// What a merge of the given inputs, in turn, makes of a day file that
// plain runs left, modelled line by line: its distinct rows stay; a row
// given is added unless the day holds it, a row it is a part of or
// another row at its timestamp that is not a part of it; a row that is a
// part of another goes; rows go in order of time, then bytes; a line that
// is no row stays after the header, but part of the header or of a row
// that stays goes, and a torn last line that would be a row ended stays
// last, unended. A line ending in LF alone reads as if it ended in CR LF,
// and a byte-order mark before the header stays.
std::string model_merge_into(const std::string& name, const std::string& file,
                             const std::vector<std::string>& given_lines,
                             const ConverterProfile& profile) {
  const std::string header = std::string(profile.header_line) + "\r\n";
  const std::string mark = "\xEF\xBB\xBF";
  const bool marked = file.compare(0, mark.size(), mark) == 0;
  std::string damaged;
  for (size_t at = marked ? mark.size() : 0; at < file.size(); ++at) {
    if (file[at] == '\n' && (at == 0 || file[at - 1] != '\r')) damaged += '\r';
    damaged += file[at];
  }
  std::vector<std::string> given;
  for (const std::string& line : given_lines) {
    std::string ignored;
    for (const auto& made : model(line, profile, &ignored)) {
      if (made.first != name) continue;
      given.push_back(made.second.substr(header.size()));
    }
  }
  // A row as the program writes them: the day's date, as many commas as
  // values, CR LF last and nowhere else. Every line here was written so,
  // or is one cut off and ended later, which keeps its time whole once it
  // holds every comma.
  const std::string date = name.substr(0, name.find('_')) + " ";
  const auto is_row = [&date, &profile](const std::string& line) {
    if (line.compare(0, date.size(), date) != 0 || line.size() < 2 ||
        line.compare(line.size() - 2, 2, "\r\n") != 0 ||
        line.find_first_of("\r\n") != line.size() - 2) {
      return false;
    }
    return std::count(line.begin(), line.end(), ',') == profile.value_count;
  };
  std::vector<std::string> foreign;
  std::vector<std::pair<int64_t, std::string>> rows;
  const auto stamp = [](const std::string& row) {
    return row.substr(0, row.find(','));
  };
  for (size_t at = 0; at < damaged.size();) {
    const size_t end = std::min(damaged.find('\n', at), damaged.size() - 1) + 1;
    const std::string line = damaged.substr(at, end - at);
    at = end;
    if (line == header) continue;
    if (!is_row(line)) {
      foreign.push_back(line);
    } else if (std::find(rows.begin(), rows.end(),
                         std::make_pair(model_time(line), line)) ==
               rows.end()) {
      rows.emplace_back(model_time(line), line);
    }
  }
  for (const std::string& row : given) {
    bool taken = false;  // held, or a part of one held, or in conflict
    for (const auto& held : rows) {
      if (stamp(held.second) != stamp(row)) continue;
      taken = taken || !model_part(held.second, row);
    }
    if (taken) continue;
    rows.emplace_back(model_time(row), row);
  }
  std::sort(rows.begin(), rows.end());
  std::vector<std::pair<int64_t, std::string>> wholes;
  for (const auto& row : rows) {
    bool part = false;
    for (const auto& other : rows) {
      part = part || model_part(row.second, other.second);
    }
    if (!part) wholes.push_back(row);
  }
  rows = wholes;
  std::string merged = (marked ? mark : "") + header;
  std::string torn_last;
  for (std::string line : foreign) {
    std::string body = line;
    if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0) {
      body.resize(body.size() - 2);
    } else if (body.back() == '\n') {
      body += '\0';  // another line end: not a part of a row
    }
    bool part = !body.empty() && body.size() < header.size() &&
                header.compare(0, body.size(), body) == 0;
    for (const auto& row : rows) {
      part = part || (body.size() < row.second.size() &&
                      row.second.compare(0, body.size(), body) == 0);
    }
    if (part) continue;
    // A torn last line that a line end would make a row stays last.
    if (line.back() != '\n' && is_row(line + "\r\n")) {
      torn_last = line;
      continue;
    }
    if (line.back() != '\n') line += "\r\n";
    merged += line;
  }
  for (const auto& row : rows) merged += row.second;
  return merged + torn_last;
}

// Days that plain runs left as a station's archive meets them: the first
// download, each day then cut inside a row's timestamp, as a writer cut off
// leaves it, the second download appended after that part. A merge of all
// the lines dealt out in seven piles, so that days interleave, then of both
// downloads, must leave what the model says, and merging again must change
// nothing.
void check_merge_over_damage(const std::vector<std::string>& lines,
                             const std::string& first,
                             const std::string& second, size_t cut) {
  clear_folder();
  std::string dealt;
  for (size_t pile = 0; pile < 7; ++pile) {
    for (size_t i = pile; i < lines.size(); i += 7) dealt += lines[i];
  }
  write_named("merge1", first);
  write_named("merge2", second);
  write_named("merge3", dealt);
  run_plainly("merge1");
  for (const auto& made : read_daily_files()) {
    std::vector<size_t> starts;
    for (size_t at = made.second.find("\r\n") + 2; at < made.second.size();
         at = made.second.find("\r\n", at) + 2) {
      starts.push_back(at);
    }
    if (starts.empty()) continue;
    // Cut anywhere in a row, its CR included, as a writer cut off leaves it.
    const size_t start = starts[cut % starts.size()];
    const size_t row_size = made.second.find("\r\n", start) + 1 - start;
    const size_t keep = start + 1 + cut / 7 % row_size;
    write_named(made.first.c_str(), made.second.substr(0, keep));
  }
  run_plainly("merge2");
  // Some days saved again by an editor: with LF alone, with a byte-order
  // mark before the header, or both.
  size_t day = cut;
  for (const auto& made : read_daily_files()) {
    const size_t edit = day++ % 4;
    if (edit == 0) continue;
    std::string saved = edit >= 2 ? "\xEF\xBB\xBF" : "";
    for (size_t at = 0; at < made.second.size(); ++at) {
      const bool lone = edit != 2 && made.second.compare(at, 2, "\r\n") == 0;
      if (!lone) saved += made.second[at];
    }
    write_named(made.first.c_str(), saved);
  }
  const Files damaged = read_daily_files();
  merge_runs({"merge3", "merge1", "merge2"});
  const Files merged = read_daily_files();
  merge_runs({"merge3"});
  if (read_daily_files() != merged)
    fail("merging damaged days again changed them");
  std::vector<std::string> given = raw_lines(dealt + first + second);
  for (const ConverterProfile* profile : PROFILES) {
    const std::string serial = profile->serial_text;
    for (const auto& made : damaged) {
      if (made.first.find("SN" + serial + ".") == std::string::npos) continue;
      const auto got = merged.find(made.first);
      if (got == merged.end() ||
          got->second !=
              model_merge_into(made.first, made.second, given, *profile)) {
        // Left in the work folder, which an abort keeps, to be compared.
        write_named("merge-damaged", made.second);
        write_named("merge-wanted",
                    model_merge_into(made.first, made.second, given, *profile));
        if (got != merged.end()) write_named("merge-got", got->second);
        fail("merge over damaged " + made.first + " differs from the model");
      }
    }
  }
}

// The lines as two downloads that overlap, at cuts drawn from the input,
// and all of them backwards; merged in one run, then again in two more.
void check_merge(const std::string& input) {
  clear_folder();
  std::vector<std::string> lines = raw_lines(input);
  for (std::string& line : lines) {
    if (line.back() != '\n') line += '\n';
    // Such a line would lose its mark where it begins a download, or have
    // the download refused.
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0 || model_refuses(line)) return;
  }
  const size_t cut = growth_steps(input).front();
  const size_t first_end = cut % (lines.size() + 1);
  const size_t second_begin = cut / 3 % (first_end + 1);
  std::string first, second, backwards;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < first_end) first += lines[i];
    if (i >= second_begin) second += lines[i];
    backwards += lines[lines.size() - 1 - i];
  }
  write_named("merge1", second);
  write_named("merge2", first);
  write_named("merge3", backwards);
  merge_runs({"merge1", "merge2"});
  const Files once = read_daily_files();
  merge_runs({"merge2"});
  merge_runs({"merge3", "merge1"});
  if (read_daily_files() != once) fail("merging again changed the files");
  std::string ignored;
  size_t made_count = 0;
  for (const ConverterProfile* profile : PROFILES) {
    for (const auto& made : model(input, *profile, &ignored)) {
      ++made_count;
      const size_t header = std::strlen(profile->header_line) + 2;
      std::string merged;
      const auto got = once.find(made.first);
      if (got == once.end()) fail("merge made no " + made.first);
      if (model_merge(made.second, header, &merged) && got->second != merged) {
        fail("merged " + made.first + " differs from the model");
      }
    }
  }
  if (once.size() != made_count) fail("merge made other files");
  check_merge_over_damage(lines, first, second, cut);
  for (const char* name : {"merge1", "merge2", "merge3"}) std::remove(name);
}

const char* work_folder = nullptr;

// The work folder goes when the fuzzer ends its run; after a fault (an
// abort) it stays, with the files the fault left.
void remove_work_folder() {
  if (work_folder == nullptr || chdir("/") != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(work_folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed when the machine has it: each input opens and removes
  // several files.
  static char in_memory[] = "/dev/shm/ferrow-fuzz-XXXXXX";
  static char on_disk[] = "/tmp/ferrow-fuzz-XXXXXX";
  const char* folder = mkdtemp(in_memory);
  if (folder == nullptr) folder = mkdtemp(on_disk);
  if (folder == nullptr || chdir(folder) != 0) fail("no work folder");
  work_folder = folder;
  std::atexit(remove_work_folder);
  // The progress line would otherwise flood the fuzzer's own output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) fail("no /dev/null");
  return 0;
}

// The bytes read back as a day's file by the report with --values, against
// limits that check every column, and charted: the figures must hang
// together whatever the file holds.
void check_day_values(const std::string& bytes) {
  static const char HEADER[] = "Date,A,B,C";
  static const char PREFIX[] = "2016-02-29 ";
  const DayLayout layout = {HEADER, PREFIX, sizeof PREFIX - 1, 3};
  ColumnLimits limits;
  limits.has_min = limits.has_max = limits.has_spike = limits.has_flat = true;
  limits.min = -1;
  limits.max = 5;
  limits.spike = 2;
  limits.flat = 2;
  const std::vector<ColumnLimits> all(3, limits);
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr ||
      std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
    fail("cannot write a day's file to read back");
  }
  std::rewind(stream);
  DayCounting counting;
  counting.limits = &all;
  counting.frame = ChartFrame{1000, 0, 86400};
  DayCount count;
  uint64_t read = 0;
  int error = 0;
  const bool counted = count_day_file(stream, bytes.size(), layout, &counting,
                                      &count, &read, &error);
  std::fclose(stream);
  if (!counted || read != bytes.size()) fail("a day's file not read whole");
  if (count.values.columns.size() != 3) fail("not a figure per column");
  for (size_t i = 0; i < 3; ++i) {
    const ColumnFigures& column = count.values.columns[i];
    if (column.rows != count.times.size()) {
      fail("values taken from other rows than the times counted");
    }
    if (column.numbers + column.empty + column.other != column.rows ||
        column.out_of_range > column.numbers ||
        column.spikes > column.numbers) {
      fail("a column's counts do not add up");
    }
    if (column.numbers > 0 &&
        (column.flat_rows < 1 || column.flat_rows > column.numbers ||
         !(column.min <= column.max))) {
      fail("a column's range or longest run is wrong");
    }
    int32_t before = -1;
    for (const ChartPixel& pixel : count.values.charts[i].pixels) {
      if (pixel.pixel <= before || pixel.pixel >= 1000 ||
          pixel.min > pixel.max || pixel.first_second > pixel.last_second) {
        fail("a chart's pixel columns are out of order or place");
      }
      before = pixel.pixel;
    }
    for (const ChartBand& band : count.values.charts[i].bands) {
      if (band.from > band.to) fail("a flat run's band ends before it starts");
    }
  }
}

// The input's first line as one row of fields, read as a day's values are
// read, with bytes after it that could pass for more of it: each field's
// kind and number as read_value gives them.
void check_fields_read(const std::string& bytes) {
  const std::string row = bytes.substr(0, bytes.find('\n'));
  std::vector<std::string> fields(1);
  for (const char byte : row) {
    if (byte == ',') {
      fields.emplace_back();
    } else {
      fields.back() += byte;
    }
  }
  if (fields.size() > 64) return;
  std::string text = row;
  for (size_t i = 0; i < ROW_SLACK; ++i) text += i % 3 == 2 ? ',' : '7';
  DayValues values;
  start_day_values(&values, fields.size(), {}, ChartFrame{});
  add_row_values(&values, {}, 0, text.data(), text.data() + row.size());
  finish_day_values(&values, {});
  for (size_t i = 0; i < fields.size(); ++i) {
    const ColumnFigures& column = values.columns[i];
    double number = 0;
    const ValueKind kind = read_value(
        fields[i].data(), fields[i].data() + fields[i].size(), &number);
    if (column.numbers != (kind == VALUE_NUMBER ? 1u : 0u) ||
        column.empty != (kind == VALUE_EMPTY ? 1u : 0u) ||
        column.other != (kind == VALUE_OTHER ? 1u : 0u)) {
      fail("a field read in a row is of another kind than alone");
    }
    if (kind == VALUE_NUMBER &&
        (!(column.min == number) || column.min_text != fields[i])) {
      fail("a field read in a row is another number than alone");
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_day_values(std::string(reinterpret_cast<const char*>(data), size));
  check_fields_read(std::string(reinterpret_cast<const char*>(data), size));
  clear_folder();
  const std::string input(reinterpret_cast<const char*>(data), size);
  write_input(input);
  if (model_refuses(input)) {
    // Refused whole: a failure, and nothing written.
    for (const ConverterProfile* profile : PROFILES) {
      const char* const arguments[] = {INPUT_NAME};
      if (run_conversion(1, arguments, *profile) == EXIT_OK) {
        fail("a refused input converted");
      }
    }
    if (!read_daily_files().empty()) fail("a refused input wrote files");
    return 0;
  }

  Files expected;
  std::string expected_rejects[2];
  size_t rejected[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    for (auto& made :
         model(input, *PROFILES[i], &expected_rejects[i], &rejected[i])) {
      expected.insert(made);
    }
  }
  convert_all();
  const Files first = read_daily_files();
  if (first != expected) fail("daily files differ from the model");
  // Every line read is a row or a rejected line, the latter kept as it
  // stood.
  const size_t lines_read = raw_lines(input).size();
  for (size_t i = 0; i < 2; ++i) {
    const std::string rejects = read_file(REJECT_NAMES[i]);
    if (rejects != expected_rejects[i]) fail("reject file differs");
    size_t rows = 0;
    for (const auto& made : first) {
      const bool nine = made.first.find("SN1057") != std::string::npos;
      if (nine == (i == 1)) rows += count_lines(made.second) - 1;
    }
    if (rows + rejected[i] != lines_read) {
      fail("rows and rejected lines do not add up to the lines read");
    }
  }
  for (const auto& made : first) {
    const bool nine = made.first.find("SN1057") != std::string::npos;
    check_invariants(made.first, made.second,
                     nine ? FERROW_G_PROFILE : FERROW_PROFILE);
  }

  // A second run appends every row again and leaves what was there alone.
  convert_all();
  const Files second = read_daily_files();
  if (second.size() != first.size()) fail("second run changed the file set");
  for (const auto& made : first) {
    const bool nine = made.first.find("SN1057") != std::string::npos;
    const size_t header = std::strlen(nine ? FERROW_G_PROFILE.header_line
                                           : FERROW_PROFILE.header_line) +
                          2;
    const auto again = second.find(made.first);
    if (again == second.end() ||
        again->second != made.second + made.second.substr(header)) {
      fail("second run did not append exactly in " + made.first);
    }
  }
  check_incremental(input);
  check_merge(input);
  return 0;
}
