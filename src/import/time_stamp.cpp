#include "import/time_stamp.h"

#include <stdexcept>

#include "import/civil_time.h"
#include "import/message_text.h"

namespace stormfit::import {

TimeFormat::TimeFormat(std::string pattern) : pattern_(std::move(pattern)) {
  bool seen[128] = {};
  for (size_t i = 0; i < pattern_.size(); ++i) {
    const char c = pattern_[i];
    if (c != '%') {
      if (pieces_.empty() || pieces_.back().directive != 0) pieces_.push_back({});
      pieces_.back().literal += c;
      continue;
    }
    if (i + 1 == pattern_.size()) {
      throw std::invalid_argument("time format \"" + pattern_ + "\" ends with a lone %");
    }
    const char directive = pattern_[++i];
    if (directive == '%') {
      if (pieces_.empty() || pieces_.back().directive != 0) pieces_.push_back({});
      pieces_.back().literal += '%';
      continue;
    }
    if (std::string_view("YmdHMSz").find(directive) == std::string_view::npos) {
      throw std::invalid_argument("time format \"" + pattern_ + "\": %" + std::string(1, directive) +
                                  " is not one of %Y %m %d %H %M %S %z %%");
    }
    if (seen[static_cast<unsigned char>(directive)]) {
      throw std::invalid_argument("time format \"" + pattern_ + "\" has %" +
                                  std::string(1, directive) + " twice");
    }
    seen[static_cast<unsigned char>(directive)] = true;
    pieces_.push_back({directive, {}});
  }
  for (const char needed : {'Y', 'm', 'd', 'H'}) {
    if (!seen[static_cast<unsigned char>(needed)]) {
      throw std::invalid_argument("time format \"" + pattern_ + "\" has no %" +
                                  std::string(1, needed) + " (it needs %Y, %m, %d and %H)");
    }
  }
  has_offset_ = seen[static_cast<unsigned char>('z')];
}

namespace {

// Reads `least` to `most` decimal digits at `position`.
std::optional<int> read_digits(std::string_view text, size_t& position, size_t least, size_t most) {
  size_t count = 0;
  int value = 0;
  while (count < most && position + count < text.size() && text[position + count] >= '0' &&
         text[position + count] <= '9') {
    value = value * 10 + (text[position + count] - '0');
    ++count;
  }
  if (count < least) return std::nullopt;
  position += count;
  return value;
}

const char* directive_name(char directive) {
  switch (directive) {
    case 'Y': return "year (%Y, four digits)";
    case 'm': return "month (%m)";
    case 'd': return "day (%d)";
    case 'H': return "hour (%H)";
    case 'M': return "minute (%M)";
    case 'S': return "second (%S)";
    default: return "offset (%z: Z, +HH, +HHMM or +HH:MM)";
  }
}

}  // namespace

std::optional<TimeFormat::Stamp> TimeFormat::parse(std::string_view text, std::string& why) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::optional<int> offset;
  size_t position = 0;
  for (const Piece& piece : pieces_) {
    if (piece.directive == 0) {
      for (const char c : piece.literal) {
        if (c == ' ') {
          if (position >= text.size() || text[position] != ' ') {
            why = "a blank was expected at character " + std::to_string(position + 1);
            return std::nullopt;
          }
          while (position < text.size() && text[position] == ' ') ++position;
        } else if (position < text.size() && text[position] == c) {
          ++position;
        } else {
          why = std::string("\"") + c + "\" was expected at character " + std::to_string(position + 1);
          return std::nullopt;
        }
      }
      continue;
    }
    std::optional<int> value;
    if (piece.directive == 'z') {
      // The offset runs to the next literal of the pattern, here to the end
      // or up to a character that cannot be part of it.
      size_t end = position;
      while (end < text.size() && std::string_view("Zz+-:0123456789").find(text[end]) != std::string_view::npos) {
        ++end;
      }
      offset = parse_utc_offset(text.substr(position, end - position));
      if (!offset) {
        why = std::string("no ") + directive_name('z') + " at character " + std::to_string(position + 1);
        return std::nullopt;
      }
      position = end;
      continue;
    }
    value = piece.directive == 'Y' ? read_digits(text, position, 4, 4) : read_digits(text, position, 1, 2);
    if (!value) {
      why = std::string("no ") + directive_name(piece.directive) + " at character " +
            std::to_string(position + 1);
      return std::nullopt;
    }
    switch (piece.directive) {
      case 'Y': year = *value; break;
      case 'm': month = *value; break;
      case 'd': day = *value; break;
      case 'H': hour = *value; break;
      case 'M': minute = *value; break;
      case 'S': second = *value; break;
    }
  }
  if (position != text.size()) {
    why.assign(1, '"').append(shown_field(text.substr(position))).append("\" is left over after the time format");
    return std::nullopt;
  }
  if (month < 1 || month > 12) {
    why = "month " + std::to_string(month) + " is not 1 to 12";
    return std::nullopt;
  }
  if (day < 1 || day > days_in_month(year, month)) {
    why = "day " + std::to_string(day) + " is not in " + std::to_string(year) + "-" +
          (month < 10 ? "0" : "") + std::to_string(month);
    return std::nullopt;
  }
  if (minute > 59 || second > 59) {
    why = (minute > 59 ? "minute " + std::to_string(minute) : "second " + std::to_string(second)) +
          " is not 0 to 59";
    return std::nullopt;
  }
  if (hour > 24 || (hour == 24 && (minute != 0 || second != 0))) {
    why = "hour " + std::to_string(hour) + " is not 0 to 23 (24 only as 24:00:00)";
    return std::nullopt;
  }
  Stamp stamp;
  stamp.seconds = days_from_civil({year, month, day}) * kSecondsPerDay + hour * 3600LL + minute * 60LL + second;
  stamp.offset = offset;
  return stamp;
}

}  // namespace stormfit::import
