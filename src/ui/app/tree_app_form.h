// The device tree window: the tree of devices and services on the left, the view of the
// selected node on the right, a status bar area below, and the menus and tool bar that log
// devices in and out, run scripts, start, stop, reset and set up the drive, load and save
// drive configurations and switch the unit system. Every action is offered to the shown view
// first; the actions that act on a drive follow the status service of the selected node's
// device through a service client.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/service_client.h"
#include "devices/application_view.h"

class QAction;
class QActionGroup;
class QMenu;
class QSplitter;
class QTreeWidget;

namespace tolvek {

class TCommissioningReport;
class TDevice;
class TEntryItem;
class TEntryManager;
class TMainForm;
class TMenuList;
class TModelManager;
class TQtTreeView;
class TQtViewControl;
class TStatusService;

class TTreeAppForm : public QMainWindow, public TViewTextSource {
  Q_OBJECT
public:
  static constexpr const char* kDefaultCaption = "Quarvo Tolvek - V 3.0";
  // The maker's web page of "&Quarvo Home Page".
  static constexpr const char* kHomePage = "https://www.quarvo.example/";
  // How often the enabling rules are re-run while a drive or a view may change them.
  static constexpr int kRefreshMs = 500;
  // How often, and how far apart, showing the window tries to open the root node.
  static constexpr int kRootExpandTries = 50;
  static constexpr int kRootExpandRetryMs = 100;

  // A window over `model` (the device manager's tree), with the root node selected.
  TTreeAppForm(TMainForm& form, TModelManager& model, QWidget* parent = nullptr);
  ~TTreeAppForm() override;

  // The texts the window answers its views: its own texts first, then the current entry's.
  std::string ViewText(const std::string& name) override;
  std::map<std::string, std::string>& ViewTexts() { return viewTexts_; }

  // The action a view sees as `name` (its caption, or its hint where it has no caption of its
  // own: "Start", "Stop", "Hide Tree", "Open..."), or nullptr.
  QAction* Action(const std::string& name) const;
  // Runs every enabling rule now (the window also does so on its own).
  void UpdateActions();
  // The effects of the actions whose meaning depends on the keys held when they are chosen.
  void RunScript(Qt::KeyboardModifiers modifiers);
  void Download(Qt::KeyboardModifiers modifiers);
  // Shows view `index` of the current entry (outside its views: the view panel is hidden).
  void ShowView(int index);

  TEntryManager* EntryManager() const { return entries_.get(); }
  TQtTreeView& TreeView() const { return *treeView_; }
  TEntryItem* CurrentEntry() const { return currentEntry_; }
  TApplicationView* CurrentView() const { return currentView_; }
  TServiceClient& StatusClient() { return statusClient_; }
  // The status service the status client is connected to, or nullptr.
  TStatusService* Status() const;
  const std::string& LastScript() const { return lastScript_; }
  QSplitter* Splitter() const { return splitter_; }
  QTreeWidget* Tree() const { return tree_; }
  QWidget* ViewPanel() const { return viewPanel_; }
  QWidget* StatusArea() const { return statusArea_; }
  QMenu* WindowMenu() const { return windowMenu_; }
  QMenu* ViewMenu() const { return viewMenu_; }

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct TActionRule {
    std::string Name;
    QAction* Action = nullptr;
    std::function<bool()> Enabled;  // the window's own rule
    std::function<void()> Execute;  // the window's own effect
  };

  void BuildActions();
  void BuildMenus();
  QAction* AddAction(const std::string& name, const QString& text, std::function<bool()> enabled,
                     std::function<void()> execute);
  // Offers the action to the view, then carries it out; failures are shown.
  void Trigger(TActionRule& rule);

  void SelectionChanged(TEntryItem* entry);
  void ExpandRoot(int triesLeft);
  void HideView();
  void ConnectStatus();
  void RefreshWhenNeeded();
  void TearDown();

  // The status client is connected (and the service still there).
  bool Connected() const { return Status() != nullptr; }
  bool Ready() const;
  TDevice* StatusDevice() const;
  void SetDeviceIcon();

  void Logout();
  void OpenConfiguration(bool emptyName);
  void SaveConfiguration(bool withDefaultExtension);
  // The open or save dialog of the current device's configuration file; the chosen file
  // becomes the module service's file name and is loaded or saved.
  void ConfigurationDialog(bool save, bool emptyName, bool defaultExtension);
  void SetUnitSystem(int system);
  void CheckUnitSystem();
  void ToggleTree(bool hide);
  void About();
  void RouteEditAction(const std::string& name);
  // The commissioning report of the current device, on the printer the print dialog chooses.
  void PrintCommissioningReport();

  void InsertMenuLists();
  void RemoveMenuLists();
  void FillMenu(QMenu* menu, TMenuList& list);

  TMainForm& form_;
  QTreeWidget* tree_;
  QSplitter* splitter_;
  QWidget* viewPanel_;
  QWidget* statusArea_;
  std::unique_ptr<TQtTreeView> treeView_;
  std::unique_ptr<TQtViewControl> viewPanelControl_;
  std::unique_ptr<TQtViewControl> statusAreaControl_;
  std::unique_ptr<TEntryManager> entries_;

  TEntryItem* currentEntry_ = nullptr;
  TApplicationView* currentView_ = nullptr;
  std::map<std::string, std::string> viewTexts_;
  TServiceClient statusClient_;
  std::string lastScript_;
  QList<int> treeSizes_;

  std::vector<std::unique_ptr<TActionRule>> rules_;
  QActionGroup* unitGroup_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  bool listsInserted_ = false;
  QTimer refreshTimer_;
  bool tornDown_ = false;
  std::unique_ptr<TCommissioningReport> report_;
};

}  // namespace tolvek
