#include "text_encoding.h"

#include <algorithm>

#include "input_error.h"

namespace orvandel_cli {
namespace {

// The bytes inspected: enough for any header and the first rows.
constexpr std::size_t kSampleBytes = std::size_t{1} << 16;

struct Signature {
  std::string_view bytes;
  const char *what;
};

// UTF-32 before UTF-16: the little-endian marks share their first bytes.
constexpr Signature kSignatures[] = {
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32 text (little-endian); save it as UTF-8"},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32 text (big-endian); save it as UTF-8"},
    {"\xFF\xFE", "UTF-16 text (little-endian); save it as UTF-8 (iconv -f UTF-16 -t UTF-8)"},
    {"\xFE\xFF", "UTF-16 text (big-endian); save it as UTF-8 (iconv -f UTF-16 -t UTF-8)"},
    {"PK\x03\x04", "a ZIP archive, such as an .xlsx or .ods workbook; save the sheet as CSV"},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "an OLE document, such as an .xls workbook; save the sheet as CSV"},
    {"\x1F\x8B", "gzip-compressed data; decompress it first"},
    {"BZh", "bzip2-compressed data; decompress it first"},
    {std::string_view("\xFD" "7zXZ\0", 6), "xz-compressed data; decompress it first"},
    {"\x28\xB5\x2F\xFD", "zstd-compressed data; decompress it first"},
    {"\x93NUMPY", "a NumPy .npy file, no table of text"},
    {"PAR1", "a Parquet file, no table of text"},
    {"%PDF-", "a PDF document, no table of text"},
    {"\x7F" "ELF", "an ELF executable, no table of text"},
};

// Text of ASCII characters in UTF-16 has a NUL in every other byte: in the
// odd places (little-endian) or the even ones (big-endian), never in both.
const char *utf16_without_mark(std::string_view sample) {
  const std::size_t pairs = std::min<std::size_t>(sample.size() / 2, 256);
  if (pairs < 2) return nullptr;
  std::size_t even = 0, odd = 0;
  for (std::size_t k = 0; k < pairs; ++k) {
    even += sample[2 * k] == '\0';
    odd += sample[2 * k + 1] == '\0';
  }
  if (odd * 10 >= pairs * 9 && even == 0)
    return "UTF-16 text (little-endian, no byte-order mark); save it as UTF-8 (iconv -f UTF-16LE -t UTF-8)";
  if (even * 10 >= pairs * 9 && odd == 0)
    return "UTF-16 text (big-endian, no byte-order mark); save it as UTF-8 (iconv -f UTF-16BE -t UTF-8)";
  return nullptr;
}

// Whether the bytes are well-formed UTF-8, a sequence cut at the end of the
// sample allowed.
bool is_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                         : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || (length == 2 && lead < 0xC2) || lead > 0xF4) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k == bytes.size()) return true;
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

void check_text(std::string_view content, const std::string &source) {
  const std::string_view sample = content.substr(0, kSampleBytes);
  for (const Signature &signature : kSignatures)
    if (sample.substr(0, signature.bytes.size()) == signature.bytes)
      throw InputError(source + ": " + signature.what);
  if (const char *what = utf16_without_mark(sample)) throw InputError(source + ": " + what);
  // A NUL byte alone may be a stray in a cell of text, which the reader
  // names; with bytes that are no UTF-8 as well, the file is binary. Text in
  // Latin-1 and the like holds no NUL.
  const std::size_t nul = sample.find('\0');
  if (nul != std::string_view::npos && !is_utf8(sample))
    throw InputError(source + ": binary data, no table of text (a NUL byte at byte " +
                     std::to_string(nul + 1) + ")");
}

}  // namespace orvandel_cli
