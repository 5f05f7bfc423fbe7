// The importer's delimited-text reader on arbitrary bytes. What must hold:
// it either returns rows or fails with a message naming the file; rows come
// in line order; and the rows written again, every
// field quoted, read back as the same fields.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "import/csv_reader.h"
#include "import/import_error.h"

namespace {

using namespace stormfit::import;
using stormfit::fuzz::check;

const std::string kFileName = "record.csv";

// Fields quoted, '"' doubled, the delimiter between, LF after each row.
std::string written_again(const std::vector<CsvRow>& rows, char delimiter) {
  std::string out;
  for (const CsvRow& row : rows) {
    for (size_t i = 0; i < row.fields.size(); ++i) {
      if (i > 0) out += delimiter;
      out += '"';
      for (char c : row.fields[i]) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += '\n';
  }
  return out;
}

bool read_all(const std::string& text, char delimiter, std::vector<CsvRow>& rows) {
  std::istringstream in(text);
  CsvReader reader(in, delimiter, kFileName);
  CsvRow row;
  try {
    while (reader.next(row)) rows.push_back(row);
  } catch (const ImportError& error) {
    const std::string_view message = error.what();
    check(message.substr(0, kFileName.size()) == kFileName, "a failure that does not name the file", message);
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char delimiters[] = {',', ';', '\t', '|'};
  const char delimiter = delimiters[data[0] % 4];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<CsvRow> rows;
  if (!read_all(text, delimiter, rows)) return 0;
  long line = 0;
  for (const CsvRow& row : rows) {
    check(row.line > line, "rows out of line order", text);
    line = row.line;
    check(!row.fields.empty(), "a row without fields", text);
  }

  std::vector<CsvRow> again;
  check(read_all(written_again(rows, delimiter), delimiter, again), "rows written again do not read", text);
  check(again.size() == rows.size(), "rows written again read as another number of rows", text);
  for (size_t i = 0; i < rows.size(); ++i) {
    check(again[i].fields == rows[i].fields, "a row written again reads as other fields", text);
  }
  return 0;
}
