#include "views/check_advice.h"

namespace vhdx_inspect::views {

std::string_view CheckAdvice(Check check) {
  switch (check) {
    default:
      return {};
  }
}

}  // namespace vhdx_inspect::views
