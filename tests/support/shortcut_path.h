// A case's expected path as the library's own path value.
#pragma once

#include "engine/plan.h"
#include "orvandel_parallel.h"
#include "support/shortcut_cases.h"

namespace testing_support {

// Converts a table's expected path to the engine's enumerator or to the public method code, and
// gives engine paths printable names. Neither conversion yields nominal or rounded, since
// ExpectedPath has no such values.
inline const char *gdm_path_name(orvandel::GdmPath path) {
  switch (path) {
    case orvandel::GdmPath::literal: return "literal";
    case orvandel::GdmPath::ordinal_shortcut: return "ordinal_shortcut";
    case orvandel::GdmPath::metric_shortcut: return "metric_shortcut";
    case orvandel::GdmPath::nominal: return "nominal";
    case orvandel::GdmPath::rounded: return "rounded";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

inline orvandel::GdmPath as_path(ExpectedPath p) {
  switch (p) {
    case ExpectedPath::ordinal_shortcut: return orvandel::GdmPath::ordinal_shortcut;
    case ExpectedPath::metric_shortcut: return orvandel::GdmPath::metric_shortcut;
    // Literal shares the final return with values outside the enumerators, so they also come out
    // as literal.
    case ExpectedPath::literal: break;
  }
  return orvandel::GdmPath::literal;
}

// The same as orvandel_plan_info tells it.
inline int public_method(ExpectedPath p) {
  // Must pair the same paths as as_path, or one case would expect different methods inside and
  // outside the library.
  switch (p) {
    case ExpectedPath::ordinal_shortcut: return ORVANDEL_METHOD_ORDINAL_SHORTCUT;
    case ExpectedPath::metric_shortcut: return ORVANDEL_METHOD_METRIC_SHORTCUT;
    case ExpectedPath::literal: break;
  }
  return ORVANDEL_METHOD_LITERAL;
}

}  // namespace testing_support
