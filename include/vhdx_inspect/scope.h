// Which images an inspector judges as a whole: plugin VHDX images only, or
// every VHDX.
#pragma once

namespace vhdx_inspect {

enum class Scope {
  // A VHDX without the plugin item ends as Verdict::kNotPlugin.
  kPluginVhdx,
  // A VHDX without the plugin item is judged by its container: sound, or
  // corrupt or unreadable by the structure pass's first failure. Plugin
  // images are inspected exactly as under kPluginVhdx. An inspector with
  // this scope always runs the structure pass.
  kAnyVhdx,
};

}  // namespace vhdx_inspect
