#include "import/message_text.h"

#include <cstdio>

namespace stormfit::import {

namespace {

constexpr size_t kMostCharacters = 60;

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t utf8_length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string shown_field(std::string_view text) {
  std::string shown;
  size_t characters = 0;
  size_t at = 0;
  while (at < text.size()) {
    if (characters == kMostCharacters) {
      shown.append(3, '.');
      break;
    }
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
      ++at;
    } else if (const size_t length = c >= 0x80 ? utf8_length(text, at) : 0; length > 0) {
      shown.append(text.substr(at, length));
      at += length;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
      ++at;
    }
    ++characters;
  }
  return shown;
}

}  // namespace stormfit::import
