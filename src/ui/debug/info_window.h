// The Info window: the object registry's named singletons with their type, version and
// revision.
#pragma once

#include <QWidget>

class QTreeWidget;

namespace tolvek {

class TObjectRegistryManager;

class TInfoWindow : public QWidget {
  Q_OBJECT
public:
  explicit TInfoWindow(TObjectRegistryManager& registry, QWidget* parent = nullptr);

  // Re-reads the registry (it tells nobody of changes; the window reads it whenever shown).
  void Refresh();
  QTreeWidget& List() const { return *list_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  TObjectRegistryManager& registry_;
  QTreeWidget* list_;
};

}  // namespace tolvek
