// The text program's lines that a JSON object carries beside the facts of
// its inspection: each failure's, GPT finding's and warning's "message".
// The text view writes them from the inspection (views/text/messages.h); an
// object read back keeps the ones it holds.
#pragma once

#include <string>
#include <vector>

#include "vhdx_inspect/inspection.h"

namespace vhdx_inspect::views::json {

struct ObjectLines {
  std::string failure;                    // empty without a failure
  std::vector<std::string> gpt_findings;  // one for each of the inspection's GPT findings
  std::vector<std::string> warnings;      // one for each of its warnings
};

// The lines as the text program writes them for `inspection`.
ObjectLines LinesOf(const Inspection& inspection);

}  // namespace vhdx_inspect::views::json
