// vhdx-inspect-json's output of a scan: each image's JSON object
// (views/json/) as one line, written and flushed in the order the images were
// given.
#pragma once

#include <memory>
#include <ostream>

#include "scan/image_run.h"

namespace json_app {

class JsonLines final : public vhdx_inspect::scan::ImageOutput {
 public:
  explicit JsonLines(std::ostream& out) : out_(out) {}
  std::unique_ptr<vhdx_inspect::scan::Made> Make(const vhdx_inspect::Inspection& inspection) const override;
  // Writes the line (WriteLine, scan/image_run.h).
  void Put(vhdx_inspect::scan::Made& made) override;

 private:
  std::ostream& out_;
};

}  // namespace json_app
