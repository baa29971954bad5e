// Limits file: the checks the report's values are held against.
#include "converter/limits_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The blanks a header puts around its names.
std::string trimmed(const std::string& text) {
  // Returns empty when the text is only spaces and tabs; otherwise keeps everything from the first
  // to the last other byte, so "  ts \t" becomes "ts".
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits at every comma with no quoting, so "a,,b" gives three cells with an empty middle one. A
// line with no comma gives one cell, and an empty line gives one empty cell.
std::vector<std::string> split_cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t at = 0;
  for (;;) {
    const size_t comma = line.find(',', at);
    // Once no comma is left, comma is npos and substr takes the rest of the line.
    cells.push_back(line.substr(at, comma - at));
    if (comma == std::string::npos) return cells;
    at = comma + 1;
  }
}

// A cell as a message quotes it: a byte that a terminal would not show as
// itself written as \0 or \xHH, and a backslash as \\, so that a fault
// shows what the file holds and nothing else.
std::string shown(const std::string& cell) {
  std::string text;
  for (const char byte : cell) {
    const auto code = static_cast<unsigned char>(byte);
    if (code == 0) {
      text += "\\0";
    } else if (code < 0x20 || code > 0x7E) {
      // Holds a backslash, an x, two hex digits and the terminator, with room to spare.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      text += escaped;
    } else {
      if (byte == '\\') text += '\\';
      text += byte;
    }
  }
  return text;
}

// Always returns false, so a caller can record the fault and fail in one statement.
bool fault_at(size_t line, const std::string& what, std::string* fault) {
  *fault = std::to_string(line) + ": " + what;
  return false;
}

// A cell that sets a number: empty sets nothing.
bool read_cell(const std::string& cell, bool* set, double* value) {
  *set = !cell.empty();
  // An empty cell succeeds with set false. Otherwise the whole cell must read as a number.
  return !*set || read_value(cell.data(), cell.data() + cell.size(), value) ==
                      VALUE_NUMBER;
}

bool read_rows(const std::string& cell, bool* set, uint64_t* rows) {
  *set = !cell.empty();
  if (!*set) return true;
  // At most 18 digits stays below 10^18, well inside uint64_t, so stoull cannot go out of range. A
  // sign, blank or other byte fails here, and "0" passes this check but is refused below.
  if (cell.size() > 18 ||
      cell.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *rows = std::stoull(cell);
  return *rows >= 1;
}

// One line of limits, the column's index in *index.
bool read_line(const std::vector<std::string>& cells,
               const std::vector<std::string>& columns, size_t number,
               size_t* index, ColumnLimits* limits, std::string* fault) {
  if (cells.size() != 5) {
    return fault_at(number,
                    "expected 5 cells (" + std::string(LIMITS_HEADER) +
                        "), found " + std::to_string(cells.size()),
                    fault);
  }
  *index = columns.size();
  // With no match, index stays at columns.size(), which marks the column as unknown; if two
  // columns share a name, the last one wins.
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == cells[0]) *index = i;
  }
  if (*index == columns.size()) {
    return fault_at(number, "unknown column '" + shown(cells[0]) + "'", fault);
  }
  // One table for the three number cells, so each is read, range-checked and named in its fault
  // the same way.
  const struct {
    const char* name;
    const std::string& cell;
    bool* set;
    double* value;
  } NUMBERS[] = {{"min", cells[1], &limits->has_min, &limits->min},
                 {"max", cells[2], &limits->has_max, &limits->max},
                 {"spike", cells[3], &limits->has_spike, &limits->spike}};
  for (const auto& number_cell : NUMBERS) {
    const bool read =
        read_cell(number_cell.cell, number_cell.set, number_cell.value);
    // A limit past a double's range would read as infinite, and no chart
    // could hold it.
    if (!read || (*number_cell.set && !std::isfinite(*number_cell.value))) {
      // read tells the two faults apart: a cell that reads but is infinite gets the range hint
      // added.
      return fault_at(number,
                      std::string("invalid ") + number_cell.name + " '" +
                          shown(number_cell.cell) + "': use a number" +
                          (read ? " from -1.79e308 to 1.79e308" : ""),
                      fault);
    }
  }
  if (!read_rows(cells[4], &limits->has_flat, &limits->flat)) {
    return fault_at(number,
                    "invalid flat '" + shown(cells[4]) +
                        "': use a whole number of rows, at least 1",
                    fault);
  }
  // Checked only when both are set; a min equal to the max passes.
  if (limits->has_min && limits->has_max && limits->min > limits->max) {
    return fault_at(
        number, "min " + shown(cells[1]) + " is above max " + shown(cells[2]),
        fault);
  }
  return true;
}

}  // namespace

// The first cell is dropped whatever it holds; split_cells always gives at least one cell, so the
// erase is valid. For example, "time, a ,b" gives {"a", "b"}.
std::vector<std::string> value_columns(const char* header_line) {
  std::vector<std::string> cells = split_cells(header_line);
  cells.erase(cells.begin());
  for (std::string& cell : cells) cell = trimmed(cell);
  return cells;
}

bool parse_limits(const std::string& text,
                  const std::vector<std::string>& columns,
                  std::vector<ColumnLimits>* limits, std::string* fault) {
  // Every column starts with nothing set, so a column the file never names keeps ColumnLimits{}.
  limits->assign(columns.size(), ColumnLimits{});
  std::vector<bool> named(columns.size(), false);
  size_t number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Moves past the LF. When the last line has none, this goes past the end and ends the loop.
    at = end + 1;
    ++number;
    // Drops the CR so that lines ending in CR LF read the same as LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line != LIMITS_HEADER) {
        return fault_at(
            number, "expected the header '" + std::string(LIMITS_HEADER) + "'",
            fault);
      }
      continue;
    }
    // Blank lines after the header are skipped but still counted, so faults give the file's own
    // line numbers.
    if (line.empty()) continue;
    size_t index = 0;
    ColumnLimits read;
    if (!read_line(split_cells(line), columns, number, &index, &read, fault)) {
      return false;
    }
    // Stops a second line for the same column from overwriting the first.
    if (named[index]) {
      return fault_at(
          number, "column '" + shown(columns[index]) + "' named again", fault);
    }
    named[index] = true;
    (*limits)[index] = read;
  }
  // number stays 0 only for empty text, which has no header line at all.
  if (number == 0) {
    return fault_at(
        1, "expected the header '" + std::string(LIMITS_HEADER) + "'", fault);
  }
  return true;
}
