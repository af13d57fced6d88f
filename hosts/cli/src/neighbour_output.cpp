/*
 * Writes n rows of k neighbour entries either as delimited text or as a NumPy .npz archive of two
 * arrays. list_encoding settles the form from the option and the file name, and
 * write_neighbour_lists hands the text forms to write_text and the archive to write_npz. Text
 * lines are formatted in bands, each worked out from its band number alone, so the threads share
 * only data they read. The archive goes out in a single forward pass, with each array sent
 * straight from the caller's memory.
 */
#include "neighbour_output.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "matrix_output.h"
#include "npy_header.h"
#include "number_text.h"
#include "text_bands.h"

#include <zlib.h>

namespace orvandel_cli {
namespace {

// Entry r of object i sits at i * k + r. k must be at least 1, as the band size divides by it, and
// each index must be a valid row, as it picks a label unchecked.
void write_text(OutputSink &sink, const std::vector<std::string> &labels,
                const std::vector<long long> &index, const std::vector<double> &distance, int k,
                char separator, int threads) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(labels.size());
  // Quoted once here, since a label comes up again in k lines of its own and wherever it is a
  // neighbour.
  const std::vector<std::string> quoted = quoted_labels(labels, separator);
  std::size_t label_bytes = 0;
  for (const std::string &label : quoted) label_bytes += label.size();
  sink.write(std::string("object") + separator + "rank" + separator + "neighbor" + separator +
             "distance\n");
  // Estimates a line as two average labels plus 30 bytes: 100 labels of 800 bytes in all give 16 +
  // 30 = 46. It only sizes the bands; the room for a line is worked out from its own cells below.
  const std::size_t line_bytes = 2 * label_bytes / std::max<std::size_t>(1, labels.size()) + 30;
  const std::ptrdiff_t objects = std::max<std::ptrdiff_t>(
      1, static_cast<std::ptrdiff_t>(kBandBytes / (line_bytes * static_cast<std::size_t>(k))));
  // Rounds up so that a short last band is kept: 10 objects at 4 a band make 3 bands, the last
  // holding 2; no objects make none.
  write_bands(sink, (n + objects - 1) / objects, threads, [&](std::ptrdiff_t band, TextBuffer &text) {
    const std::ptrdiff_t end = std::min(n, (band + 1) * objects);
    for (std::ptrdiff_t i = band * objects; i < end; ++i) {
      const std::string &object = quoted[static_cast<std::size_t>(i)];
      for (int r = 0; r < k; ++r) {
        const std::size_t e = static_cast<std::size_t>(i) * static_cast<std::size_t>(k) +
                              static_cast<std::size_t>(r);
        const std::string &other = quoted[static_cast<std::size_t>(index[e])];
        const std::string rank = std::to_string(r + 1);
        // The 4 covers three separators and the line end. kNumberChars is an upper bound, so
        // commit gets the end really reached.
        char *at = text.room(object.size() + rank.size() + other.size() + kNumberChars + 4);
        at = std::copy(object.begin(), object.end(), at);
        *at++ = separator;
        at = std::copy(rank.begin(), rank.end(), at);
        *at++ = separator;
        at = std::copy(other.begin(), other.end(), at);
        *at++ = separator;
        at = number_chars(distance[e], at);
        *at++ = '\n';
        text.commit(at);
      }
    }
  });
}

// zlib's CRC-32 of zip files, continued from crc over bytes.
std::uint32_t crc_add(std::uint32_t crc, std::string_view bytes) {
  // crc32_z takes a size_t length, so an array beyond 4 GiB needs no splitting.
  return static_cast<std::uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef *>(bytes.data()), bytes.size()));
}

// Little-endian fields of a zip header.
void put16(std::string &out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string &out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(std::string &out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

// data is only a view, so the array must outlive write_npz, which fills in crc, size and offset
// itself.
struct Member {
  std::string name;       // "index.npy"
  std::string header;     // the .npy header
  std::string_view data;  // the array's bytes
  std::uint32_t crc = 0;
  std::uint64_t size = 0, offset = 0;
};

// An .npz archive as numpy.savez writes one, stored (no compression): each
// member's local header, then its .npy bytes; the central directory; the
// end records. Every size and offset is given in zip64 form, so that one
// layout serves arrays of any size (a 32-bit field then reads 0xFFFFFFFF).
void write_npz(OutputSink &sink, std::vector<Member> members) {
  constexpr std::uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, no time
  constexpr std::uint32_t kZip64 = 45;                         // the version that reads zip64
  std::uint64_t at = 0;
  for (Member &m : members) {
    m.size = m.header.size() + m.data.size();
    // The checksum stands in the local header ahead of the data, so the array is read through once
    // before it is written.
    m.crc = crc_add(crc_add(0, m.header), m.data);
    m.offset = at;
    std::string local;
    put32(local, 0x04034b50);
    put16(local, kZip64);
    put16(local, 0);  // flags
    put16(local, 0);  // stored
    put16(local, 0);  // time
    put16(local, kDosDate);
    put32(local, m.crc);
    put32(local, 0xFFFFFFFFu);
    put32(local, 0xFFFFFFFFu);
    put16(local, static_cast<std::uint32_t>(m.name.size()));
    // Extra field: 4 bytes of tag and length, then two 8-byte sizes.
    put16(local, 20);
    local += m.name;
    put16(local, 0x0001);  // zip64: the sizes
    put16(local, 16);
    put64(local, m.size);
    put64(local, m.size);
    sink.write(local);
    sink.write(m.header);
    sink.write(m.data);
    at += local.size() + m.size;
  }
  const std::uint64_t directory_at = at;
  std::string directory;
  for (const Member &m : members) {
    put32(directory, 0x02014b50);
    put16(directory, (3 << 8) | kZip64);  // made on Unix
    put16(directory, kZip64);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, kDosDate);
    put32(directory, m.crc);
    put32(directory, 0xFFFFFFFFu);
    put32(directory, 0xFFFFFFFFu);
    put16(directory, static_cast<std::uint32_t>(m.name.size()));
    // 4 + 24, as the extra field here also carries the offset.
    put16(directory, 28);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0100644u << 16);  // a regular file, rw-r--r--
    put32(directory, 0xFFFFFFFFu);
    directory += m.name;
    put16(directory, 0x0001);  // zip64: the sizes and the offset
    put16(directory, 24);
    put64(directory, m.size);
    put64(directory, m.size);
    put64(directory, m.offset);
  }
  const std::uint64_t count = members.size();
  std::string end;
  put32(end, 0x06064b50);  // zip64 end of central directory
  // Counts the bytes of the record after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
  put64(end, 44);
  put16(end, (3 << 8) | kZip64);
  put16(end, kZip64);
  put32(end, 0);
  put32(end, 0);
  put64(end, count);
  put64(end, count);
  put64(end, directory.size());
  put64(end, directory_at);
  put32(end, 0x07064b50);  // its locator
  put32(end, 0);
  // The zip64 end record starts right where the directory stops.
  put64(end, directory_at + directory.size());
  put32(end, 1);
  put32(end, 0x06054b50);  // end of central directory
  put16(end, 0);
  put16(end, 0);
  put16(end, 0xFFFF);
  put16(end, 0xFFFF);
  put32(end, 0xFFFFFFFFu);
  put32(end, 0xFFFFFFFFu);
  put16(end, 0);
  sink.write(directory);
  sink.write(end);
}

}  // namespace

// A given format wins over the name: csv with out.npz yields CSV text.
ListEncoding list_encoding(const std::string &format, const std::string &path) {
  const std::string extension = lower_extension(path);
  const std::string chosen = !format.empty()                           ? format
                             : extension == "tsv" || extension == "tab" ? "tsv"
                             : extension == "npz"                       ? "npz"
                                                                        : "csv";
  return chosen == "tsv" ? ListEncoding::tsv : chosen == "npz" ? ListEncoding::npz : ListEncoding::csv;
}

void write_neighbour_lists(OutputSink &sink, const std::vector<std::string> &labels,
                           const std::vector<long long> &index,
                           const std::vector<double> &distance, int k, ListEncoding encoding,
                           int threads) {
  if (encoding != ListEncoding::npz) {
    write_text(sink, labels, index, distance, k, encoding == ListEncoding::tsv ? '\t' : ',',
               threads);
    return;
  }
  static_assert(sizeof(long long) == 8, "int64 entries");
  const std::vector<std::int64_t> shape = {static_cast<std::int64_t>(labels.size()), k};
  // false means row by row: the k entries of one object lie together.
  write_npz(sink, {Member{"index.npy", npy_header(shape, false, "i8"),
                          bytes_of(index.data(), index.size())},
                   Member{"distance.npy", npy_header(shape, false, "f8"),
                          bytes_of(distance.data(), distance.size())}});
}

}  // namespace orvandel_cli
