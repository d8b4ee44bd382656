// The failure the page-layout engine raises: index errors of tab lists and font lists, and
// printing begun twice.
#pragma once

#include "platform/error.h"

namespace tolvek {

class EPLError : public EError {
public:
  using EError::EError;
  const char* ClassName() const noexcept override { return "EPLError"; }
};

}  // namespace tolvek
