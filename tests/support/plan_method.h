// What orvandel_plan_info tells of a plan's method, by name.
#pragma once

#include <cstddef>

#include "orvandel_parallel.h"

namespace testing_support {

// The method of a plan's bytes as orvandel_plan_info tells it, by the name
// testing_support::gdm_path_name gives it; "no plan" for bytes it refuses.
inline const char *plan_method_name(const void *plan, std::size_t bytes) {
  orvandel_plan_facts facts;
  if (orvandel_plan_info(plan, bytes, &facts) != 0) return "no plan";
  switch (facts.method) {
    case ORVANDEL_METHOD_LITERAL: return "literal";
    case ORVANDEL_METHOD_ORDINAL_SHORTCUT: return "ordinal_shortcut";
    case ORVANDEL_METHOD_METRIC_SHORTCUT: return "metric_shortcut";
    case ORVANDEL_METHOD_NOMINAL: return "nominal";
    case ORVANDEL_METHOD_ROUNDED: return "rounded";
  }
  return "?";
}

}  // namespace testing_support
