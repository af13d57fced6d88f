/*
 * Works out which character separates the cells of a text table, from a user's name for it or from
 * the text itself. detect_separator counts the cells that each candidate would give in the first
 * records, then prefers a candidate that makes all records equally wide. Uneven records leave a
 * choice only if one candidate splits any of them; several raise an InputError that shows their
 * counts.
 */
#include "separator.h"

#include <array>
#include <cstddef>
#include <vector>

#include "input_error.h"

namespace orvandel_cli {
namespace {

constexpr std::size_t kSampleRecords = 100;
constexpr std::array<char, 3> kCharacters = {'\t', ';', ','};

// Cells per record of the sample, for each separator character and for blanks.
struct Widths {
  // Indexed like kCharacters. These lists and by_blanks grow together, one entry per record.
  std::array<std::vector<long>, 3> by_character;
  std::vector<long> by_blanks;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

Widths sample_widths(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  Widths widths;
  std::array<long, 3> counts{};
  long fields = 0;
  bool quoted = false, in_field = false;
  auto end_record = [&] {
    // Records without a field are skipped, which covers empty lines and the empty record between
    // the \r and \n of a Windows line end.
    if (fields > 0) {
      for (std::size_t s = 0; s < kCharacters.size(); ++s)
        widths.by_character[s].push_back(counts[s] + 1);
      widths.by_blanks.push_back(fields);
    }
    counts = {};
    fields = 0;
    in_field = false;
  };
  for (std::size_t i = 0; i < text.size() && widths.by_blanks.size() < kSampleRecords; ++i) {
    const char c = text[i];
    // A doubled quote inside a quoted cell toggles twice, as it should.
    if (c == '"') quoted = !quoted;
    // Inside quotes a line end is part of the cell, so the record goes on.
    if (!quoted && (c == '\n' || c == '\r')) {
      end_record();
      continue;
    }
    if (!quoted) {
      for (std::size_t s = 0; s < kCharacters.size(); ++s)
        if (c == kCharacters[s]) ++counts[s];
    }
    // Runs of blanks count as one gap: a field is counted when it begins, and a quoted blank does
    // not end it.
    if (quoted || !is_blank(c)) {
      if (!in_field) ++fields;
      in_field = true;
    } else {
      in_field = false;
    }
  }
  // Counts a last record that has no line end; after a final line end there is nothing left to
  // add.
  if (widths.by_blanks.size() < kSampleRecords) end_record();
  return widths;
}

// Every record as wide as the others: 0 no, 1 all alike, 2 alike but for a
// first record one cell short.
int alike(const std::vector<long> &widths) {
  // The last record sets the expected width, since the first may be a header without a corner
  // cell: 3, 4, 4 gives 2, and 4, 4, 4 gives 1. A width below 2 means the character separates
  // nothing, so it is no match.
  if (widths.empty()) return 0;
  const long w = widths.back();
  if (w < 2) return 0;
  for (std::size_t r = 1; r < widths.size(); ++r)
    if (widths[r] != w) return 0;
  if (widths[0] == w) return 1;
  return widths[0] == w - 1 ? 2 : 0;
}

bool splits_some_record(const std::vector<long> &widths) {
  for (const long w : widths)
    if (w > 1) return true;
  return false;
}

std::string width_list(const std::vector<long> &widths) {
  constexpr std::size_t kShown = 8;
  std::string text;
  for (std::size_t r = 0; r < widths.size() && r < kShown; ++r)
    text += (r > 0 ? ", " : "") + std::to_string(widths[r]);
  if (widths.size() > kShown) text += ", ...";
  return text;
}

std::string plural_name(char separator) {
  switch (separator) {
    case '\t': return "tabs";
    case ';': return "semicolons";
    default: return "commas";
  }
}

}  // namespace

std::optional<char> separator_from_text(std::string_view text) {
  if (text == "tab" || text == "\\t" || text == "\t") return '\t';
  if (text == "whitespace" || text == "space" || text == " ") return kBlanks;
  if (text == "comma") return ',';
  if (text == "semicolon") return ';';
  // Otherwise one visible ASCII character stands for itself, except the quote, which marks quoted
  // cells.
  if (text.size() == 1 && text[0] > 0x20 && text[0] < 0x7F && text[0] != '"') return text[0];
  return std::nullopt;
}

std::string separator_name(char separator) {
  switch (separator) {
    case '\t': return "tab";
    case ';': return "semicolon";
    case ',': return "comma";
    case kBlanks: return "whitespace";
    default: return std::string("\"") + separator + "\"";
  }
}

char detect_separator(std::string_view text, const std::string &source, bool decimal_comma) {
  const Widths widths = sample_widths(text);
  std::vector<std::size_t> candidates;
  // With decimal commas a comma may sit inside a number, so it is no candidate.
  for (std::size_t s = 0; s < kCharacters.size(); ++s)
    if (!(decimal_comma && kCharacters[s] == ',')) candidates.push_back(s);

  // Full agreement under any candidate beats a short first record under another; within a pass the
  // order is tab, semicolon, comma.
  for (const int wanted : {1, 2}) {
    for (const std::size_t s : candidates)
      if (alike(widths.by_character[s]) == wanted) return kCharacters[s];
  }
  // Blanks come after the characters, because a tab is a blank too and labels may contain spaces.
  for (const int wanted : {1, 2})
    if (alike(widths.by_blanks) == wanted) return kBlanks;

  std::vector<std::size_t> found;
  for (const std::size_t s : candidates)
    if (splits_some_record(widths.by_character[s])) found.push_back(s);
  if (found.size() == 1) return kCharacters[found[0]];
  if (found.empty()) {
    // Without any candidate character, blanks that split some record are taken. A table of one
    // column falls through to a default that leaves its records whole.
    if (splits_some_record(widths.by_blanks)) return kBlanks;
    return decimal_comma ? ';' : ',';
  }
  std::string what;
  for (std::size_t f = 0; f < found.size(); ++f) {
    // Builds text such as "3, 2 cells at semicolons and 2, 4 at commas".
    what += f == 0 ? "" : f + 1 == found.size() ? " and " : ", ";
    what += width_list(widths.by_character[found[f]]) + (f == 0 ? " cells" : "") + " at " +
            plural_name(kCharacters[found[f]]);
  }
  throw InputError(source + ": cannot tell the separator: the first " +
                   std::to_string(widths.by_blanks.size()) + " lines split into " + what +
                   " (choose one with --sep)");
}

}  // namespace orvandel_cli
