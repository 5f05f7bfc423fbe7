#include "report/report_writer.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "report/index_page.h"
#include "report/station_page.h"

namespace stormfit::report {

namespace {

constexpr const char* kIndexName = "index.html";

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A file name from a station code: letters, digits, '-' and '_' kept, '.'
// kept but not first, anything else (blanks, slashes, other bytes) made '_'.
std::string page_stem(const std::string& code) {
  std::string stem;
  for (const char c : code) {
    const auto u = static_cast<unsigned char>(c);
    const bool plain = u < 0x80 && (std::isalnum(u) || c == '-' || c == '_' || (c == '.' && !stem.empty()));
    stem += plain ? c : '_';
  }
  return stem.empty() ? "station" : stem;
}

}  // namespace

void write_report_file(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    throw ReportError("cannot write the report file " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int error = written ? 0 : errno;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  if (!written || error != 0)
    throw ReportError("cannot write the report file " + path + ": " +
                      std::strerror(error != 0 ? error : EIO));
}

ReportWriter::ReportWriter(std::string folder)
    : folder_(folder.empty() ? std::string(".") : std::move(folder)) {
  names_taken_.insert(kIndexName);
  struct stat status;
  if (::stat(folder_.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode))
      throw ReportError("cannot write the report into " + folder_ + ": it is not a folder");
    return;
  }
  if (::mkdir(folder_.c_str(), 0777) != 0)
    throw ReportError("cannot create the report folder " + folder_ + ": " + std::strerror(errno));
}

std::string ReportWriter::reserve_page(const std::string& code) {
  const std::string stem = page_stem(code);
  std::string name = stem + ".html";
  std::lock_guard lock(mutex_);
  for (int n = 2; !names_taken_.insert(lower_case(name)).second; ++n)
    name = stem + "-" + std::to_string(n) + ".html";
  return name;
}

StationSummary ReportWriter::write_station(const ReportStation& station,
                                           const std::string& page) const {
  StationSummary line = summarize(station);
  if (station.failure.empty()) {
    line.page = page;
    write_report_file(folder_ + "/" + page, station_page(station, line));
  }
  return line;
}

void ReportWriter::add_to_index(StationSummary line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::string ReportWriter::add_station(const ReportStation& station) {
  const std::string page = station.failure.empty() ? reserve_page(station.code) : std::string();
  StationSummary line = write_station(station, page);
  add_to_index(line);
  return page;
}

void ReportWriter::finish() {
  std::lock_guard lock(mutex_);
  write_report_file(folder_ + "/" + kIndexName, index_page(lines_));
}

}  // namespace stormfit::report
