// The names --scale takes (gdm, coefficient) and their codes in
// orvandel.h, in the order of the library's list of scales, which
// tests/scales holds this table to: a scale added there and not here fails
// that test.
#pragma once

#include <string>
#include <vector>

#include "orvandel.h"

namespace orvandel_cli {

struct ScaleName {
  const char *name;
  int code;
};

inline constexpr ScaleName kScaleNames[] = {
    {"metric", ORVANDEL_METRIC}, {"ordinal", ORVANDEL_ORDINAL}, {"nominal", ORVANDEL_NOMINAL}};

// The names, for the flag's choices and its help.
std::vector<std::string> scale_choices();

// The code of a name among the choices.
int scale_code(const std::string &name);

}  // namespace orvandel_cli
