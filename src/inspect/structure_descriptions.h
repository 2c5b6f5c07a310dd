// The plain sentence of each structure finding, made from what the pass's
// steps found (vhdx/structure_finding.h) and the facts they recorded: what
// was found, never what to do about it (the views' advice table says that).
// Numbers are decimal.
#pragma once

#include <string>

#include "vhdx/structure_finding.h"
#include "vhdx_inspect/inspection.h"

namespace vhdx_inspect::detail::inspect {

// `inspection` holds the structure record and the BAT record the pass
// filled.
std::string DescribeStructureFact(const vhdx::StructureFact& fact, const vhdx_inspect::Inspection& inspection);

}  // namespace vhdx_inspect::detail::inspect
