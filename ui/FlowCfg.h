#pragma once
// The flow configuration window: which tables of the work database a data flow carries,
// which columns of each, and each column's lookup table and key field. Every click on a
// box and every change of a lookup list is written to the configuration database at once.
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "ui/FlowCfgData.h"

namespace Ui {
class TFlowCfg_fm;
}
class QComboBox;

class TFlowCfg_fm : public QDialog, public quillon::TFlowCfgData {
    Q_OBJECT
public:
    explicit TFlowCfg_fm(const quillon::TDatabases& dbs, QWidget* parent = nullptr);
    ~TFlowCfg_fm() override;

    std::unique_ptr<Ui::TFlowCfg_fm> ui;

    void done(int result) override;

public slots:
    void FormActivate();
    void Tables_lbClick();
    void Tables_lbClickCheck();
    void Fields_lbClick();
    void Fields_lbClickCheck();
    void RefTable_edChange();
    void RefField_edChange();
    void AddAll_btClick();
    void ClearAll_btClick();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs a handler's work; on an error shows what the database now holds for the table
    // (its check state and, when selected, its columns), then the error.
    template <class F>
    bool Run(int tableIndex, F&& work);
    void ShowFields(int tableIndex);
    bool ToggleTable(int tableIndex);
    void SetAllTables(Qt::CheckState state);
    void ClearLookups();

    std::vector<std::string> FTables;  // the items of Tables_lb, as the catalogue names them
    std::vector<std::string> FFields;  // the items of Fields_lb
    bool FActivated = false;
};

// The flow configuration window while it is open.
extern TFlowCfg_fm* FlowCfg_fm;

namespace quillon {

// Opens the flow configuration window for a data flow and shows it modally, captioned
// with the flow's name (WIN1251).
void ShowFlowCfg(const TDatabases& dbs, int publicationId, const std::string& name, QWidget* parent);

}  // namespace quillon
