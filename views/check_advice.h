// What a person should do about what a check found: one table, keyed by
// check, which the page, the manual pages and the docs take their advice
// from. The library states what was found; the advice is the views' own.
#pragma once

#include <string_view>

#include "vhdx_inspect/check.h"

namespace vhdx_inspect::views {

// One plain sentence, or empty for a check that needs no advice of its own.
std::string_view CheckAdvice(Check check);

}  // namespace vhdx_inspect::views
