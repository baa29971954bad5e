// Every small history of a --state run cut short, then perhaps another
// run, then the run again: whether the files end as they must.
//
// A history: a day holding 0 to 2 rows; a --state run over 1 to 3 rows of
// that day (values that are prefixes of each other, an empty last value,
// the time of a row already there), cut short before its first write, or
// after it with any part of that write on disk (a kill in the middle of a
// write or a power cut), or after it committed; then nothing, a plain run
// (another row, a row that is a prefix or an extension of one of the
// run's, the run's first row, all its rows) or a merge; then the --state
// run again. The run cut short is the real program, killed under strace at
// its first write to the day; the states after it are what its noted state
// and its uninterrupted run show it writes. Everything after runs in this
// process.
//
// The right outcome is that of the two runs one after the other, in either
// order: the day's lines, as a multiset, are those the second order or the
// first leaves. A refusal must change nothing, and is right only where
// another history leaves the same evidence (the day's bytes, the state,
// whether the day is still the file the run noted) and needs another
// outcome. Where such histories differ only in rows that another run
// copied from the ones the run writes, the outcome of one of them, in which
// each distinct row stands, is taken as right for the others too: the
// bytes cannot say whose copies they are.
//
// usage: recovery_histories PROGRAM [ROWS_BEFORE]: PROGRAM is the ferrow
// program, for the kills; ROWS_BEFORE (0, 1 or 2) keeps to the histories
// of one day before the run.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "converter/driver.h"
#include "profiles/ferrow.h"

namespace fs = std::filesystem;

namespace {

const char DAY[] = "2014-05-25_ZORL_Raw_Data_SN107.csv";
const std::string HEADER = std::string(FERROW_PROFILE.header_line) + "\r\n";

// A raw line of day 145 of 2014 at the time with the last value.
std::string raw(const char* time, const char* last) {
  return std::string("0,2014,145,") + time + ",-7,1,1,1,1,1,1,1,1,1," + last +
         "\n";
}

struct Letter {
  char name;
  std::string line;
};

// The run's rows: p's value is a prefix of q's, e's is empty, and t has
// the time of the day's first row.
const Letter RUN_ROWS[] = {{'p', raw("1200", "12.6")},
                           {'q', raw("1200", "12.65")},
                           {'e', raw("1200", "")},
                           {'t', raw("1000", "2")}};

const std::vector<std::string> BASES[] = {
    {}, {raw("1000", "1")}, {raw("1000", "1"), raw("1300", "3")}};

std::string read_file(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << text;
}

// Runs the converter in this process, in folder, its output to a file.
int run(const fs::path& folder, std::vector<std::string> arguments,
        std::string* output = nullptr) {
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  std::fflush(stdout);
  const int saved = dup(1);
  const int saved_error = dup(2);
  std::FILE* sink = std::fopen("../output.txt", "wb");
  dup2(fileno(sink), 1);
  dup2(fileno(sink), 2);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  const int status = run_conversion(static_cast<int>(argv.size()), argv.data(),
                                    FERROW_PROFILE);
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved, 1);
  dup2(saved_error, 2);
  close(saved);
  close(saved_error);
  std::fclose(sink);
  if (output != nullptr) *output = read_file("../output.txt");
  fs::current_path(before);
  return status;
}

// What another run does before the run goes again.
struct OtherRun {
  const char* name;
  bool merge;
  // Its lines, from the run's: empty means none at all.
  std::string (*lines)(const std::vector<std::string>& runs);
};

const OtherRun OTHERS[] = {
    {"nothing", false,
     [](const std::vector<std::string>&) { return std::string(); }},
    {"another row", false,
     [](const std::vector<std::string>&) { return raw("1400", "4"); }},
    {"a prefix row", false,
     [](const std::vector<std::string>&) { return raw("1200", "12.6"); }},
    {"an extension row", false,
     [](const std::vector<std::string>&) { return raw("1200", "12.65"); }},
    {"an empty last value", false,
     [](const std::vector<std::string>&) { return raw("1200", ""); }},
    {"the run's first row", false,
     [](const std::vector<std::string>& runs) { return runs[0]; }},
    {"all the run's rows", false,
     [](const std::vector<std::string>& runs) {
       std::string all;
       for (const std::string& line : runs) all += line;
       return all;
     }},
    {"a merge of an earlier row", true,
     [](const std::vector<std::string>&) { return raw("1100", "5"); }},
    {"a merge of the run's rows and a later", true,
     [](const std::vector<std::string>& runs) {
       std::string all;
       for (const std::string& line : runs) all += line;
       return all + raw("1400", "4");
     }},
};

std::multiset<std::string> lines_of(const std::string& text) {
  std::multiset<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    lines.insert(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The files of one history, as laid out and as they end.
struct Files {
  bool day_exists;
  std::string day;
  bool state_exists;
  std::string state;
};

Files files_in(const fs::path& folder) {
  Files files;
  files.day_exists = fs::exists(folder / "d" / DAY);
  files.day = files.day_exists ? read_file(folder / "d" / DAY) : "";
  files.state_exists = fs::exists(folder / "st");
  files.state = files.state_exists ? read_file(folder / "st") : "";
  return files;
}

void clear(const fs::path& folder) {
  fs::remove_all(folder / "d");
  fs::create_directory(folder / "d");
  fs::remove(folder / "st");
  fs::remove(folder / "st.lock");
}

// Lays out the day (absent when day_exists is false) and the state.
void lay_out(const fs::path& folder, const Files& files) {
  clear(folder);
  if (files.day_exists) write_file(folder / "d" / DAY, files.day);
  if (!files.state_exists) return;
  // The state names the day by the file it was; laid out anew, the day
  // stands for it.
  std::string state = files.state;
  const size_t at = state.find("\nidentity ");
  if (at != std::string::npos && files.day_exists) {
    struct stat status;
    stat((folder / "d" / DAY).c_str(), &status);
    const size_t end = state.find('\n', at + 1);
    state.replace(at + 1, end - at - 1,
                  "identity " + std::to_string(status.st_dev) + " " +
                      std::to_string(status.st_ino));
  }
  write_file(folder / "st", state);
}

ino_t inode_of(const fs::path& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

const std::vector<std::string> STATE_RUN = {"--state=st", "-C", "d",
                                            "grow.raw"};

// The day after the two runs one after the other.
std::string serial(const fs::path& folder, const std::string& base,
                   const OtherRun& other, const std::string& other_lines,
                   bool run_first) {
  clear(folder);
  if (!base.empty()) write_file(folder / "d" / DAY, base);
  write_file(folder / "o.raw", other_lines);
  std::vector<std::string> other_run = {"-C", "d", "o.raw"};
  if (other.merge) other_run.insert(other_run.begin(), "--merge");
  const bool others = !other_lines.empty();
  std::string said;
  if (!run_first && others && run(folder, other_run, &said) != 0) {
    std::cerr << said;
  }
  if (run(folder, STATE_RUN, &said) != 0) std::cerr << said;
  if (run_first && others && run(folder, other_run, &said) != 0) {
    std::cerr << said;
  }
  return read_file(folder / "d" / DAY);
}

// The rows of a day in text, its header left out.
std::set<std::string> rows_in(const std::string& text) {
  const auto lines = lines_of(text);
  std::set<std::string> rows;
  for (const std::string& line : lines) {
    if (line.compare(0, 4, "2014") == 0) rows.insert(line);
  }
  return rows;
}

// A row's timestamp: its date and time of day.
std::string stamp_of(const std::string& row) { return row.substr(0, 19); }

// What a merge of the rows of the day before the run, the run's and the
// other run's leaves: the header, then whole rows of theirs only, none
// twice and none a part of another (its bytes beginning the other's),
// every row of the day before unless it is such a part, and every row of
// the run or the other unless a row with its timestamp stands (a merge
// takes the first row of a timestamp). The rows that a run merges into a
// day that a merge wrote anew since it was cut short must end so.
struct MergeRows {
  std::set<std::string> before;
  std::set<std::string> runs;
  std::set<std::string> others;
};

bool is_merge_of(const MergeRows& rows, const std::string& day,
                 const std::string& header) {
  if (day.compare(0, header.size(), header) != 0) return false;
  const auto lines = lines_of(day.substr(header.size()));
  // Rows end in CR LF: a part is a proper beginning of a row without it.
  const auto is_part = [&lines](const std::string& row) {
    const std::string body = row.substr(0, row.size() - 2);
    for (const std::string& line : lines) {
      if (line.size() > row.size() && line.compare(0, body.size(), body) == 0) {
        return true;
      }
    }
    return false;
  };
  std::set<std::string> stamps;
  for (const std::string& line : lines) {
    if (lines.count(line) > 1 || is_part(line)) return false;
    if (rows.before.count(line) == 0 && rows.runs.count(line) == 0 &&
        rows.others.count(line) == 0) {
      return false;
    }
    stamps.insert(stamp_of(line));
  }
  for (const std::string& row : rows.before) {
    if (lines.count(row) == 0 && !is_part(row)) return false;
  }
  for (const std::set<std::string>* set : {&rows.runs, &rows.others}) {
    for (const std::string& row : *set) {
      if (lines.count(row) == 0 && stamps.count(stamp_of(row)) == 0) {
        return false;
      }
    }
  }
  return true;
}

// A run over some rows of the day, and the cuts it may be cut short at.
struct Story {
  std::string base;     // the day before it
  std::string grow;     // its input
  std::string written;  // what it writes to the day
  std::vector<std::pair<std::string, Files>> cuts;
};

struct History {
  std::string label;
  const Story* story;
  size_t cut;  // in story->cuts
  const OtherRun* other;
  std::string other_lines;  // the other run's input
  std::string seen;         // the day as the recovery finds it
  size_t evidence;          // a hash of all the recovery sees
  bool refused;
  std::string outcome;                    // the day afterwards
  std::string said;                       // what the run printed
  const std::vector<std::string>* right;  // the outcomes of the two orders
  const MergeRows* merge = nullptr;       // after a merge: its rows
};

// The lines of text in order, each after its size: two texts hold the
// same lines, as multisets, when these are the same. Kept for each text,
// since the histories of one evidence ask about the same few outcomes of
// each other again and again.
const std::string& sorted_lines(const std::string& text) {
  static std::unordered_map<std::string, std::string> known;
  const auto found = known.find(text);
  if (found != known.end()) return found->second;
  std::string sorted;
  for (const std::string& line : lines_of(text)) {
    sorted += std::to_string(line.size()) + ":" + line;
  }
  return known.emplace(text, std::move(sorted)).first->second;
}

bool is_right(const History& history, const std::string& outcome) {
  if (history.merge != nullptr &&
      is_merge_of(*history.merge, outcome, HEADER)) {
    return true;
  }
  const std::string& lines = sorted_lines(outcome);
  for (const std::string& right : *history.right) {
    if (sorted_lines(right) == lines) return true;
  }
  return false;
}

// Every distinct line of a right outcome is in the outcome, and none that
// is not.
bool keeps_every_row(const History& history, const std::string& outcome) {
  const auto lines = lines_of(outcome);
  const std::set<std::string> got(lines.begin(), lines.end());
  for (const std::string& right : *history.right) {
    const auto wanted = lines_of(right);
    if (std::set<std::string>(wanted.begin(), wanted.end()) == got) {
      return true;
    }
  }
  return false;
}

// A row of the day back as the raw line that gives it; false for a line
// that no raw line gives.
bool raw_of(const std::string& row, std::string* line) {
  if (row.size() < 22 || row.compare(0, 11, "2014-05-25 ") != 0 ||
      row[13] != ':' || row[16] != ':' || row[19] != ',' ||
      row.compare(row.size() - 2, 2, "\r\n") != 0) {
    return false;
  }
  const std::string values = row.substr(20, row.size() - 22);
  if (values.find_first_of("\r\n") != std::string::npos ||
      std::count(values.begin(), values.end(), ',') !=
          FERROW_PROFILE.value_count - 1) {
    return false;
  }
  *line = row.substr(17, 2) + ",2014,145," + row.substr(11, 2) +
          row.substr(14, 2) + "," + values + "\n";
  return true;
}

// The raw lines that give every line of text; false when one is no row.
bool raw_lines(const std::string& text, std::string* lines) {
  lines->clear();
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    std::string line;
    if (!raw_of(text.substr(at, end - at), &line)) return false;
    *lines += line;
    at = end;
  }
  return !lines->empty();
}

// Everything the recovery sees: the day, the state, and whether the day is
// the file the state names, where the state names one.
size_t evidence_of(const fs::path& folder, const Files& laid, ino_t inode) {
  const Files seen = files_in(folder);
  const bool identified = laid.state.find("\nidentity ") != std::string::npos;
  const bool same_file = !identified || inode == inode_of(folder / "d" / DAY);
  return std::hash<std::string>()(std::to_string(seen.day_exists) + "|" +
                                  seen.day + "|" + laid.state + "|" +
                                  std::to_string(same_file));
}

// Lays out a cut of the story, runs the other run over other_lines, and
// fills in what the recovery sees; then runs the recovery.
void live(const fs::path& folder, const Story& story, size_t cut,
          const OtherRun& other, const std::string& other_lines,
          History* history) {
  const Files& laid = story.cuts[cut].second;
  lay_out(folder, laid);
  const ino_t inode = inode_of(folder / "d" / DAY);
  write_file(folder / "o.raw", other_lines);
  write_file(folder / "grow.raw", story.grow);
  if (!other_lines.empty()) {
    std::vector<std::string> other_run = {"-C", "d", "o.raw"};
    if (other.merge) other_run.insert(other_run.begin(), "--merge");
    run(folder, other_run);
  }
  const Files seen = files_in(folder);
  history->story = &story;
  history->cut = cut;
  history->other = &other;
  history->other_lines = other_lines;
  history->seen = seen.day;
  history->evidence = evidence_of(folder, laid, inode);
  history->refused = run(folder, STATE_RUN, &history->said) != 0;
  const Files after = files_in(folder);
  history->outcome = after.day;
  if (history->refused &&
      (after.day != seen.day || after.state != seen.state)) {
    history->said += "\nthe refusing run changed files";
  }
  if (!history->refused &&
      after.state.find("\npending-") != std::string::npos) {
    history->said += "\nthe run left a pending list";
  }
}

// The histories made for refusals, by story, cut, other run and its
// lines: the refusals of one story ask for many of the same, and each is
// the same history however often it is lived.
using TwinKey = std::tuple<const Story*, size_t, const OtherRun*, std::string>;
using TwinCache = std::map<TwinKey, History>;

// Histories that leave the same evidence as a given one and that another
// run's rows make: the run cut at any point of what it writes, a plain run
// over the rest of the day; or, after a merge, the merge given a row of the
// day as well. Each is lived, and kept when its evidence is the same.
std::vector<History> twins_of(const fs::path& folder, const History& history,
                              std::deque<std::vector<std::string>>* rights,
                              std::deque<MergeRows>* merges, TwinCache* cache) {
  std::vector<History> twins;
  const Story& story = *history.story;
  const auto try_twin = [&](size_t cut, const OtherRun& other,
                            const std::string& lines) {
    const TwinKey key(&story, cut, &other, lines);
    auto lived = cache->find(key);
    if (lived == cache->end()) {
      History fresh;
      live(folder, story, cut, other, lines, &fresh);
      fresh.right = nullptr;
      lived = cache->emplace(key, fresh).first;
    }
    History& twin = lived->second;
    if (twin.evidence != history.evidence) return;
    // What is right for it is worked out once it is needed.
    if (twin.right == nullptr) {
      rights->push_back({serial(folder, story.base, other, lines, true),
                         serial(folder, story.base, other, lines, false)});
      twin.right = &rights->back();
      if (other.merge) {
        MergeRows rows = *history.merge;
        clear(folder);
        write_file(folder / "o.raw", lines);
        run(folder, {"-C", "d", "o.raw"});
        rows.others = rows_in(read_file(folder / "d" / DAY));
        merges->push_back(rows);
        twin.merge = &merges->back();
      }
    }
    twins.push_back(twin);
    twins.back().label = history.label + " (twin)";
  };
  const OtherRun& plain = OTHERS[1];
  for (size_t cut = 0; cut < story.cuts.size(); ++cut) {
    const Files& files = story.cuts[cut].second;
    if (!files.state_exists ||
        files.state.find("\nposition 0\n") == std::string::npos) {
      continue;
    }
    const std::string prefix = files.day_exists ? files.day : "";
    if (history.seen.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string lead = prefix.empty()          ? HEADER
                             : prefix.back() != '\n' ? "\r\n"
                                                     : "";
    const std::string rest = history.seen.substr(prefix.size());
    std::string lines;
    if (rest.compare(0, lead.size(), lead) == 0 &&
        raw_lines(rest.substr(lead.size()), &lines)) {
      try_twin(cut, plain, lines);
    }
  }
  if (history.other->merge) {
    for (const std::string& row : lines_of(history.seen)) {
      std::string line;
      if (raw_of(row, &line)) {
        try_twin(history.cut, *history.other, history.other_lines + line);
      }
    }
    // The run cut after any of its whole rows, a merge of the day's other
    // rows: the day holds the same rows either way.
    for (size_t cut = 0; cut < story.cuts.size(); ++cut) {
      const Files& files = story.cuts[cut].second;
      if (!files.state_exists || !files.day_exists ||
          files.state.find("\nposition 0\n") == std::string::npos ||
          (!files.day.empty() && files.day.back() != '\n')) {
        continue;
      }
      const std::set<std::string> had = rows_in(files.day);
      std::string rest;
      for (const std::string& row : lines_of(history.seen)) {
        if (row.compare(0, 4, "2014") == 0 && had.count(row) == 0) rest += row;
      }
      std::string lines;
      if (raw_lines(rest, &lines)) try_twin(cut, *history.other, lines);
    }
  }
  return twins;
}

}  // namespace

int main(int argc, char** argv) {
  // The histories of one day before the run may be checked apart from the
  // others', so that the days run on several processors: no run writes the
  // rows of a day before (none; 10:00; 10:00 and 13:00), so those rows tell
  // in every file which of them it was, and no two days' histories leave
  // the same evidence. Were that wrong, a refusal or a row kept once that
  // needed another day's history would show up as wrong: checked apart,
  // the histories can only be held more strictly.
  const size_t base_count = std::size(BASES);
  size_t only_base = base_count;
  if (argc == 3) {
    only_base = std::strtoul(argv[2], nullptr, 10);
  }
  if ((argc != 2 && argc != 3) || (argc == 3 && only_base >= base_count)) {
    std::cerr << "usage: recovery_histories PROGRAM [ROWS_BEFORE (0 to "
              << base_count - 1 << ")]\n";
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  // The runs sync what they write: where memory holds files, that costs
  // nothing.
  const fs::path temporary =
      fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
  const fs::path work =
      temporary / ("recovery_histories." + std::to_string(getpid()));
  fs::create_directories(work / "h");
  const fs::path folder = work / "h";

  std::vector<std::vector<int>> sequences;
  for (int a = 0; a < 4; ++a) {
    sequences.push_back({a});
    for (int b = 0; b < 4; ++b) sequences.push_back({a, b});
  }
  for (const std::vector<int>& three : {std::vector<int>{0, 1, 2},
                                        {1, 2, 0},
                                        {2, 0, 1},
                                        {0, 2, 1},
                                        {1, 0, 2},
                                        {2, 1, 0},
                                        {3, 0, 1},
                                        {0, 3, 2},
                                        {1, 1, 3},
                                        {2, 3, 3}}) {
    sequences.push_back(three);
  }

  std::deque<Story> stories;
  std::deque<std::vector<std::string>> rights;
  std::deque<MergeRows> merges;
  std::vector<History> histories;
  for (size_t base_index = 0; base_index < base_count; ++base_index) {
    if (only_base != base_count && base_index != only_base) continue;
    const std::vector<std::string>& base_rows = BASES[base_index];
    clear(folder);
    std::string base;
    if (!base_rows.empty()) {
      std::string lines;
      for (const std::string& line : base_rows) lines += line;
      write_file(folder / "base.raw", lines);
      run(folder, {"-C", "d", "base.raw"});
      base = read_file(folder / "d" / DAY);
    }
    for (const std::vector<int>& sequence : sequences) {
      Story& story = stories.emplace_back();
      story.base = base;
      std::vector<std::string> runs;
      std::string label = "base " + std::to_string(base_rows.size()) + ", run ";
      for (int letter : sequence) {
        runs.push_back(RUN_ROWS[letter].line);
        story.grow += RUN_ROWS[letter].line;
        label += RUN_ROWS[letter].name;
      }
      write_file(folder / "grow.raw", story.grow);

      // The run, killed before its first write to the day: its noted state.
      clear(folder);
      if (!base.empty()) write_file(folder / "d" / DAY, base);
      const std::string kill =
          "cd '" + folder.string() + "' && strace -f -o /dev/null -P '" +
          (folder / "d" / DAY).string() +
          "' -e inject=write:signal=KILL:when=1 '" + program +
          "' --state=st -C d grow.raw >/dev/null 2>&1";
      if (std::system(kill.c_str()) == 0) {
        std::cerr << label << ": the run was not killed\n";
        return 1;
      }
      const Files noted = files_in(folder);
      // The run uninterrupted: what it writes, and its committed state.
      clear(folder);
      if (!base.empty()) write_file(folder / "d" / DAY, base);
      run(folder, STATE_RUN);
      const Files committed = files_in(folder);
      story.written = committed.day.substr(base.size());

      Files before = noted;
      before.day_exists = !base.empty();
      before.day = base;
      before.state_exists = false;
      before.state.clear();
      story.cuts.push_back({"before it noted the day", before});
      if (base.empty()) {
        Files unmade = noted;
        unmade.day_exists = false;
        story.cuts.push_back({"noted, the day not made", unmade});
      }
      for (size_t at = 0; at <= story.written.size(); ++at) {
        Files cut = noted;
        cut.day_exists = true;
        cut.day = base + story.written.substr(0, at);
        story.cuts.push_back({"cut at byte " + std::to_string(at) + " of " +
                                  std::to_string(story.written.size()),
                              cut});
      }
      story.cuts.push_back({"committed", committed});

      for (const OtherRun& other : OTHERS) {
        const std::string other_lines = other.lines(runs);
        rights.push_back({serial(folder, base, other, other_lines, true),
                          serial(folder, base, other, other_lines, false)});
        const std::vector<std::string>* right = &rights.back();
        // The rows of each, for the outcome of a merge.
        MergeRows& rows = merges.emplace_back();
        rows.before = rows_in(base);
        rows.runs = rows_in(story.written);
        write_file(folder / "o.raw", other_lines);
        clear(folder);
        run(folder, {"-C", "d", "o.raw"});
        rows.others = rows_in(read_file(folder / "d" / DAY));
        for (size_t cut = 0; cut < story.cuts.size(); ++cut) {
          History history;
          history.label =
              label + ", " + story.cuts[cut].first + ", then " + other.name;
          history.right = right;
          if (other.merge) history.merge = &rows;
          live(folder, story, cut, other, other_lines, &history);
          histories.push_back(history);
        }
      }
    }
  }

  // Histories that leave the same evidence, and whether one outcome is
  // right for all of them.
  std::map<size_t, std::vector<const History*>> classes;
  for (const History& history : histories) {
    classes[history.evidence].push_back(&history);
  }
  TwinCache twin_cache;
  int wrong = 0;
  int refused = 0;
  int collapsed = 0;
  int twinned = 0;
  const auto fail = [&wrong](const History& history, const std::string& why) {
    ++wrong;
    std::cout << "WRONG: " << history.label << ": " << why << "\n";
  };
  for (const auto& entry : classes) {
    const std::vector<const History*>& members = entry.second;
    // Whether an outcome is right for all the members, or for one of them,
    // worked out once for each outcome asked about: a class may hold
    // thousands of histories, and each of its refusals asks about the
    // outcomes of all of them.
    std::map<std::string, bool> right_for_all;
    std::map<std::string, bool> right_for_one;
    const auto members_right = [&](const std::string& outcome, bool all) {
      std::map<std::string, bool>& known = all ? right_for_all : right_for_one;
      auto found = known.find(outcome);
      if (found == known.end()) {
        // All fails at the first member it is wrong for, one succeeds at
        // the first it is right for.
        bool result = all;
        for (const History* other : members) {
          if (is_right(*other, outcome) != all) {
            result = !all;
            break;
          }
        }
        found = known.emplace(outcome, result).first;
      }
      return found->second;
    };
    std::set<std::string> member_outcomes;  // the members' right outcomes
    for (const History* member : members) {
      member_outcomes.insert(member->right->begin(), member->right->end());
    }
    for (const History* history : members) {
      if (history->said.find("\nthe r") != std::string::npos) {
        fail(*history, history->said);
        continue;
      }
      if (!history->refused && is_right(*history, history->outcome)) continue;
      // The others that leave the same evidence: those of the same class,
      // and its twins.
      std::vector<History> twins =
          twins_of(folder, *history, &rights, &merges, &twin_cache);
      const auto right_for_alike = [&](const std::string& outcome) {
        if (!members_right(outcome, true)) return false;
        for (const History& twin : twins) {
          if (!is_right(twin, outcome)) return false;
        }
        return true;
      };
      if (history->refused) {
        ++refused;
        // Right only where no one outcome is right for all of them.
        bool one_outcome = false;
        for (const std::string& outcome : member_outcomes) {
          one_outcome = one_outcome || right_for_alike(outcome);
        }
        for (const History& twin : twins) {
          for (const std::string& outcome : *twin.right) {
            one_outcome = one_outcome || right_for_alike(outcome);
          }
        }
        if (one_outcome) {
          const size_t reason = history->said.find(".csv: ");
          fail(*history, "refused, though the evidence tells: " +
                             history->said.substr(
                                 reason == std::string::npos ? 0 : reason + 6));
        } else if (twins.size() > 0) {
          ++twinned;
        }
        continue;
      }
      // Right for another history that leaves the same evidence, and every
      // distinct row kept: copies the bytes cannot attribute, held once.
      bool right_for_another = members_right(history->outcome, false);
      for (const History& twin : twins) {
        right_for_another =
            right_for_another || is_right(twin, history->outcome);
      }
      if (right_for_another && keeps_every_row(*history, history->outcome)) {
        ++collapsed;
        continue;
      }
      std::string want;
      for (const std::string& right : *history->right) want += right + "--\n";
      fail(*history,
           "the day ends\n" + history->outcome + "-- want one of\n" + want);
    }
  }
  fs::remove_all(work);
  std::cout << histories.size() << " histories; " << refused
            << " refused, each where another history leaves the same "
               "evidence and needs another outcome ("
            << twinned << " shown by a history made for it); " << collapsed
            << " keep once rows that another run copied from the run's; "
            << wrong << " wrong\n";
  std::cout << histories.size() - static_cast<size_t>(wrong) << " passed, "
            << wrong << " failed\n";
  return wrong == 0 ? 0 : 1;
}
