// What a person should do about what a check found: one table, keyed by
// check, which the page, the manual pages and the docs take their advice
// from. The library states what was found; the advice is the views' own.
#pragma once

#include <string_view>

#include "vhdx_inspect/check.h"

namespace vhdx_inspect::views {

// What to do, in plain sentences without markup, for every check; empty
// only for a number that names no check. The switch has no default, so a new
// check does not build until it has its advice.
std::string_view CheckAdvice(Check check);

}  // namespace vhdx_inspect::views
