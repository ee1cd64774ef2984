#pragma once
// The import result viewer: the operations that stayed in the temporary log of the work
// database, the error message of each and its values by field name. An operation held by
// a conflict shows its old and new values beside the receiver's, and the operator applies
// or drops it; the rows themselves take no edits.
#include <QDialog>

#include <memory>
#include <optional>

#include "dbaccess/EnhIBDataSet.h"
#include "engine/Conflicts.h"

namespace Ui {
class TViewLog_fm;
}
class TMainForm;
class TDataSetModel;

class TViewLog_fm : public QDialog {
    Q_OBJECT
public:
    // Reads through the main window's work database connection; frees itself when closed.
    explicit TViewLog_fm(TMainForm& mainForm, QWidget* parent = nullptr);
    ~TViewLog_fm() override;

    std::unique_ptr<Ui::TViewLog_fm> ui;
    // DD_TMP_LOG and the values of its current operation (DD_TMP_LOG_VALUES).
    TEnhIBDataSet Log_qr;
    TEnhIBDataSet qrValues;

    void Log_qrAfterScroll(TFIBDataSet& DataSet);
    void btApplyHeldClick();
    void btDropHeldClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    void ShowErrorMessage();
    void ShowHeldConflict();
    void Decide(bool apply);
    TMainForm& FMain;
    std::optional<conflicts::TConflict> FHeld;  // the conflict of the current operation, when it is held
    TDataSetModel* FLogModel = nullptr;
    TDataSetModel* FValuesModel = nullptr;
};

// The open import result viewer; empty when none is open.
extern TViewLog_fm* ViewLog_fm;
