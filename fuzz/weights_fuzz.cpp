// The command-line tool's weight parsers on any text, as the items of
// --weights (split at commas, as CLI11 splits them) and as a weights file:
// either one finite weight per item, or an InputError of one clear line.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input_error.h"
#include "message.h"
#include "weights.h"

namespace {

std::vector<std::string> split_at_commas(const std::string &text) {
  std::vector<std::string> items(1);
  for (char c : text) {
    if (c == ',') items.emplace_back();
    else items.back() += c;
  }
  return items;
}

void check_weights(const char *parser, const std::vector<double> &weights) {
  for (double w : weights)
    if (!std::isfinite(w)) fuzz_support::fail("%s: weight %g accepted", parser, w);
}

// The weights file lives in memory; the parser opens it by path.
std::string memory_file_path(int &fd) {
  if (fd < 0) fd = memfd_create("weights", 0);
  if (fd < 0) fuzz_support::fail("memfd_create failed");
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);

  const std::vector<std::string> items = split_at_commas(text);
  try {
    const std::vector<double> weights = orvandel_cli::parse_weight_list(items);
    if (weights.size() != items.size())
      fuzz_support::fail("parse_weight_list: %zu weights from %zu items", weights.size(),
                         items.size());
    check_weights("parse_weight_list", weights);
  } catch (const orvandel_cli::InputError &error) {
    fuzz_support::check_message("parse_weight_list", error.what());
  }

  static int fd = -1;
  const std::string path = memory_file_path(fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    fuzz_support::fail("cannot write the weights file");
  try {
    check_weights("read_weight_file", orvandel_cli::read_weight_file(path));
  } catch (const orvandel_cli::InputError &error) {
    fuzz_support::check_message("read_weight_file", error.what());
  }
  return 0;
}
