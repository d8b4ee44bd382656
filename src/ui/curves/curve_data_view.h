// The data window of a curve, one per curve: a grid of its samples ("Nbr" and "Value [<unit>]",
// "%0.3f" in the display unit) to edit in place, and for manual curves "AddPoints",
// "InsertPoints", "Remove Points", "Import" and "Export" of value files. Every change runs in
// one update of the curve service's provider, so the graph and the list follow. A cell that is
// not a number shows its conversion error and changes nothing. A change waits for a turn of the
// curve service's provider and does nothing when the curve lost or gained samples meanwhile. GUI thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QTableWidget;
class QTableWidgetItem;

namespace tolvek {

class TCurve;
class TCurveService;
class TCurveWindowClient;

class TCurveDataViewForm : public QWidget {
  Q_OBJECT
public:
  // The open window of `curve`, or a new one.
  static TCurveDataViewForm& For(TCurve& curve);
  // The open window of `curve`, or none.
  static TCurveDataViewForm* Find(const TCurve& curve);
  ~TCurveDataViewForm() override;

  void Show();
  // Whether a change waits for its turn of the curve service.
  bool Pending() const;
  QTableWidget& Grid() const { return *grid_; }
  // Rebuilds the grid from the curve.
  void Refill();

  // The actions, also for tests.
  void SetValueText(int row, const std::string& text);
  void AddPoints(int count);
  void InsertPoints(int count);
  void RemoveSelected();
  void ImportFrom(const std::string& fileName);
  void ExportTo(const std::string& fileName);
  // With the number dialog or the file dialogs.
  void AskAddPoints(bool insert);
  void AskImport();
  void AskExport();

private:
  explicit TCurveDataViewForm(TCurve& curve);
  // Runs `change` on the curve in a turn of the curve service (at once for a curve without a
  // service); nothing when the curve is gone or its sample count changed in between.
  void Change(std::function<void(TCurve&)> change);
  bool Alive() const;
  void UpdateActions();
  void CellEdited(QTableWidgetItem* item);

  TCurve* curve_;
  TCurveService* service_;
  std::unique_ptr<TCurveWindowClient> client_;
  QTableWidget* grid_;
  QAction* add_;
  QAction* insert_;
  QAction* remove_;
  QAction* import_;
  bool filling_ = false;
};

}  // namespace tolvek
