// The factory of the parameter views, registered with the process's view factories under the
// parameter manager's kind for as long as it exists: the directory items of every parameter
// tree made meanwhile show a TParAppViewForm.
#pragma once

#include <memory>

#include "devices/application_view.h"

namespace tolvek {

class TParViewFactory : public TApplicationViewFactory {
public:
  TParViewFactory();
  ~TParViewFactory() override;

protected:
  std::unique_ptr<TApplicationView> CreateView() override;
};

}  // namespace tolvek
