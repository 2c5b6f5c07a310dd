// What to do about a check (views/check_advice.h), where the page shows a
// finding's sentence: its own short element after the sentence.
#pragma once

#include <string>

#include "vhdx_inspect/check.h"

namespace vhdx_inspect::views::html {

// Appends ' <span class="advice">ADVICE</span>', escaped; nothing for a
// check without advice.
void AppendAdvice(std::string& out, Check check);

}  // namespace vhdx_inspect::views::html
