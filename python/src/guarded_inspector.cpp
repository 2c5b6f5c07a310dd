/*
 * Lets a Python-facing inspector be used by only one thread at a time. Each Inspect takes a Turn,
 * which sets the busy flag and throws if it was already set. It then picks the inspector for the
 * scope and releases the GIL only for the inspection itself. The Turn's destructor clears the flag
 * when Inspect returns or throws.
 */
#include "guarded_inspector.h"

#include <pybind11/pybind11.h>

#include <stdexcept>

namespace vhdx_python {

namespace py = pybind11;

// This thread's turn with the inspector, for one inspection.
class GuardedInspector::Turn {
 public:
  explicit Turn(std::atomic<bool>& busy) : busy_(busy) {
    if (busy_.exchange(true, std::memory_order_acquire)) {
      throw std::runtime_error(
          "this vhdx_inspect.Inspector is inspecting an image in another thread; "
          "give each thread its own Inspector");
    }
  }
  ~Turn() { busy_.store(false, std::memory_order_release); }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  std::atomic<bool>& busy_;
};

vhdx_inspect::Inspector& GuardedInspector::Of(vhdx_inspect::Scope scope) {
  if (scope == vhdx_inspect::Scope::kPluginVhdx) return inspector_;
  // The any-VHDX inspector is built the first time that scope is asked for and is kept for later
  // calls.
  if (!anyVhdx_) {
    anyVhdx_.emplace(vhdx_inspect::ReadPolicy::kExaminedExtents, vhdx_inspect::Structure::kChecked,
                     vhdx_inspect::Scope::kAnyVhdx);
  }
  return *anyVhdx_;
}

vhdx_inspect::Inspection GuardedInspector::Inspect(const std::string& path, vhdx_inspect::Scope scope) {
  // The Turn is made while the GIL is still held, so the RuntimeError can be raised. Locals are
  // destroyed in reverse order, so the GIL is taken back before the flag is cleared.
  const Turn turn(busy_);
  vhdx_inspect::Inspector& inspector = Of(scope);
  const py::gil_scoped_release released;
  return inspector.Inspect(path);
}

vhdx_inspect::Inspection GuardedInspector::Inspect(std::span<const std::byte> image, const std::string& name,
                                                   vhdx_inspect::Scope scope) {
  const Turn turn(busy_);
  vhdx_inspect::Inspector& inspector = Of(scope);
  const py::gil_scoped_release released;
  return inspector.Inspect(image, name);
}

}  // namespace vhdx_python
