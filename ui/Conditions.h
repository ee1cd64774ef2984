#pragma once
// The conditions window: for the current replication item and each table, the select
// statement an exported change of that table must satisfy (DD_REPL_CONDITIONS). The
// table is chosen from the work database's relations; the text is saved when the focus
// leaves it.
#include <QDialog>

#include <functional>
#include <memory>

#include "dbaccess/EnhIBDataSet.h"
#include "ui/Databases.h"

namespace Ui {
class TConditions_fm;
}

class TConditions_fm : public QDialog {
    Q_OBJECT
public:
    // currentItemId: the ID of the main window's current replication item.
    TConditions_fm(const quillon::TDatabases& dbs, std::function<TFIBVariant()> currentItemId,
                   QWidget* parent = nullptr);
    ~TConditions_fm() override;

    std::unique_ptr<Ui::TConditions_fm> ui;
    TEnhIBDataSet Conditions_qr;  // the conditions of item :ItemsId
    TEnhIBDataSet Tables_RDB_qr;  // the work database's relations, for the Table lookup

    void Conditions_qrAfterScroll(TFIBDataSet& DataSet);
    void Conditions_qrBeforePost(TFIBDataSet& DataSet);
    void done(int result) override;

public slots:
    void edSQLExit();
    void FormClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text of the current row as edSQL holds it.
    bool TextChanged() const;
    std::function<TFIBVariant()> FCurrentItemId;
};

extern TConditions_fm* Conditions_fm;
