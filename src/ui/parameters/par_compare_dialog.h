// The comparison of a parameter configuration with the drive (or with a second file): one row
// per parameter with its caption, both values with units and what differs; the rows that can
// be written start ticked. "Apply All Differences" and "Apply Ticked" write them through the
// program's configuration and report afterwards every value the drive did not keep; "Save
// CSV..." writes the differences. Non-modal; the questions go through the user-interface port.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "parameters/parameter_compare.h"
#include "parameters/parameter_tree_data.h"
#include "platform/user_interface.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tolvek {

class TParameterService;

class TParCompareDialog : public QDialog {
public:
  // Without a service the dialog only shows (two files).
  TParCompareDialog(std::vector<TCompareRow> rows, const TParameterTreeData& file, TParameterService* service,
                    const std::string& caption, QWidget* parent = nullptr);

  const std::vector<TCompareRow>& Rows() const { return rows_; }
  void SetTicked(int row, bool ticked);
  // Writes the ticked (or all differing, writable) rows; false while another load runs.
  bool Apply(bool all);
  void SaveCsv(const std::string& fileName);
  QTreeWidget* List() const { return list_; }

private:
  void Fill();

  std::vector<TCompareRow> rows_;
  std::vector<int> shown_;  // row index of each list line
  TParameterTreeData file_;
  TParameterTreeData ticked_;
  TParameterService* service_;
  QTreeWidget* list_ = nullptr;
  QLabel* summary_ = nullptr;
  TAnswerGuard guard_;
};

}  // namespace tolvek
