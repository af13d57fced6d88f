// Where a result goes: standard output, or a file that appears whole or not
// at all (written beside its final name, then renamed over it).
#pragma once

#include <string>

namespace orvandel_cli {

// path "" or "-" is standard output. Throws InputError when the file cannot
// be written; the final name is then left as it was.
void write_output(const std::string &path, const std::string &text);

}  // namespace orvandel_cli
