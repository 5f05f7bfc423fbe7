#pragma once

#include <string>

namespace stormfit::import {

// The text of a rain record, read whole from a file or from standard input
// ("-"). A gzip (or bzip2, xz) stream and a zip archive are read through
// libarchive: of a zip, the one member that holds the record (DWD's
// produkt_*.txt, or the only text member). Throws ImportError for a file
// that cannot be read, an archive whose record is not clear, and a file
// that is not text ("not a text record (looks like ...)").
struct InputText {
  std::string text;
  std::string member;  // the archive member read, if any
};

InputText read_input(const std::string& path, const std::string& shown_name);

}  // namespace stormfit::import
