// The tool prints an InputError's message as one line after "orvandel: ":
// it must be non-empty and hold no control byte, whatever the input held.
#pragma once

#include <string>

#include "fail.h"

namespace fuzz_support {

inline void check_message(const char *parser, const std::string &message) {
  if (message.empty()) fail("%s: empty message", parser);
  for (char c : message)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      fail("%s: control byte 0x%02x in message: %s", parser, static_cast<unsigned char>(c),
           message.c_str());
}

}  // namespace fuzz_support
