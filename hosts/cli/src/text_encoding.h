// Files that are no text a table can be read from: UTF-16 and UTF-32 text,
// workbooks and other known binary formats, and binary data at large. Each is
// named, where otherwise a cell or a row would be blamed.
#pragma once

#include <string>
#include <string_view>

namespace orvandel_cli {

// Throws InputError naming `source` and what the content is, unless it may
// be text: UTF-8 (or ASCII), or a single-byte code such as Latin-1.
void check_text(std::string_view content, const std::string &source);

}  // namespace orvandel_cli
