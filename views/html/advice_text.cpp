/*
 * Wraps a check's advice from the shared table in an escaped span after a finding's sentence, and
 * writes nothing when the check has none.
 */
#include "views/html/advice_text.h"

#include <string_view>

#include "views/check_advice.h"
#include "views/html/escape.h"

namespace vhdx_inspect::views::html {

void AppendAdvice(std::string& out, Check check) {
  const std::string_view advice = CheckAdvice(check);
  if (advice.empty()) return;
  out += " <span class=\"advice\">";
  AppendEscaped(out, advice);
  out += "</span>";
}

}  // namespace vhdx_inspect::views::html
