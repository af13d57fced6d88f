// The separator of a table's cells: given with --sep, implied by the table's
// format (a .tsv or .tab name, --input-format), or told from its first lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvandel_cli {

// Cells separated by runs of blanks (spaces and tabs), leading and trailing
// blanks ignored, as R's write.table(sep = " ") and hand-aligned files give them.
inline constexpr char kBlanks = ' ';

// --sep's argument: "tab" (or "\t"), "whitespace" (or "space", " "), or one
// printable character other than a quote. Nothing for anything else.
std::optional<char> separator_from_text(std::string_view text);

// "comma", "semicolon", "tab", "whitespace", or the character in quotes.
std::string separator_name(char separator);

// The separator that splits the first lines of the text (up to 100 records,
// quotes respected) alike, trying tab, semicolon, comma (not with a decimal
// comma), then blanks; a first line one cell short (a header above row
// names, as R's write.table writes it) still counts as alike. When none
// does, the one character of the three that occurs at all (the rows are then
// ragged, which the reader reports), else blanks when they split a line,
// else a single column. Throws InputError naming what was found when more
// than one occurs and none splits the lines alike.
char detect_separator(std::string_view text, const std::string &source, bool decimal_comma);

}  // namespace orvandel_cli
