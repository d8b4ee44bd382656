// The factory of the messages views, registered with the process's view factories under the
// messages manager's kind for as long as it exists, so every messages service's tree item
// shows a TMsgViewForm.
#pragma once

#include <memory>

#include "devices/application_view.h"

namespace tolvek {

class TMsgViewFactory : public TApplicationViewFactory {
public:
  // Registers itself (replacing an earlier messages view factory).
  TMsgViewFactory();
  // Unregisters itself when it is still the registered one, and frees its views.
  ~TMsgViewFactory() override;

protected:
  std::unique_ptr<TApplicationView> CreateView() override;
};

}  // namespace tolvek
