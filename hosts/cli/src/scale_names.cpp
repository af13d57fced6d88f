/*
 * Looks both ways through the one table of scales: its names in table order, and the code that
 * belongs to a name.
 */
#include "scale_names.h"

#include <stdexcept>

namespace orvandel_cli {

std::vector<std::string> scale_choices() {
  std::vector<std::string> names;
  for (const ScaleName &scale : kScaleNames) names.emplace_back(scale.name);
  return names;
}

int scale_code(const std::string &name) {
  for (const ScaleName &scale : kScaleNames)
    if (name == scale.name) return scale.code;
  throw std::logic_error("no scale " + name);  // the flag takes the choices only
}

}  // namespace orvandel_cli
