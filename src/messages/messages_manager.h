// The process's messages manager: what every messages service of every device shares, which
// is the view factory of the messages view. The user interface registers that factory under
// the kind "MessageView"; a run without windows registers none and the services' tree items
// then carry no view.
#pragma once

namespace tolvek {

class TApplicationViewFactory;

class TMessagesManager {
public:
  static constexpr const char* kViewKind = "MessageView";

  // The manager becomes the current one while it exists (the newest made, if several are).
  TMessagesManager();
  ~TMessagesManager();
  TMessagesManager(const TMessagesManager&) = delete;
  TMessagesManager& operator=(const TMessagesManager&) = delete;

  const char* ClassName() const { return "TMessagesManager"; }

  // The factory registered under kViewKind, or none.
  TApplicationViewFactory* ViewFactory() const;

  // The current manager, or none before the assembly made one.
  static TMessagesManager* Current() noexcept;

private:
  TMessagesManager* previous_;
};

}  // namespace tolvek
