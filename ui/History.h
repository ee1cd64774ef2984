#pragma once
// The export history window: the exports of the current replication item (DD_REPL_HISTORY),
// edited in place. The next export that continues after the last one starts after the
// newest row's finish operation.
#include <QDialog>

#include <functional>
#include <memory>

#include "dbaccess/EnhIBDataSet.h"
#include "ui/Databases.h"

namespace Ui {
class THistory_fm;
}
class TDataSetModel;

class THistory_fm : public QDialog {
    Q_OBJECT
public:
    // currentItemId: the ID of the main window's current replication item.
    THistory_fm(const quillon::TDatabases& dbs, std::function<TFIBVariant()> currentItemId, QWidget* parent = nullptr);
    ~THistory_fm() override;

    std::unique_ptr<Ui::THistory_fm> ui;
    TEnhIBDataSet History_qr;  // the history rows of item :ItemsId

    void History_qrBeforePost(TFIBDataSet& DataSet);
    void done(int result) override;

public slots:
    void FormClose();

private:
    void FitColumns();
    std::function<TFIBVariant()> FCurrentItemId;
};

extern THistory_fm* History_fm;
