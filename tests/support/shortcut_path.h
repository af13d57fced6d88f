// A case's expected path as the library's own path value.
#pragma once

#include "engine/plan.h"
#include "support/shortcut_cases.h"

namespace testing_support {

inline orvandel::GdmPath as_path(ExpectedPath p) {
  switch (p) {
    case ExpectedPath::ordinal_shortcut: return orvandel::GdmPath::ordinal_shortcut;
    case ExpectedPath::metric_shortcut: return orvandel::GdmPath::metric_shortcut;
    case ExpectedPath::literal: break;
  }
  return orvandel::GdmPath::literal;
}

}  // namespace testing_support
