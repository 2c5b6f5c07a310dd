/*
 * Inspects the named image with the caller's inspector and passes the inspection straight to the
 * text report writer.
 */
#include "vhdx-inspect/inspect_plugin_vhdx.h"

#include "views/text/text_report.h"

namespace app {

void InspectPluginVhdx(vhdx_inspect::Inspector& inspector, const vhdx_inspect::scan::NamedPath& image,
                       std::ostream& out) {
  vhdx_inspect::views::text::WriteTextReport(vhdx_inspect::scan::InspectNamed(inspector, image), out);
}

}  // namespace app
