#pragma once
// Whether the receiver of the current replication item holds what the connected database
// (its sender) holds: per table, the rows equal, differing, missing, extra and under another
// identity, with the operations not yet arrived; and the repair file that makes them equal.
// The receiver is named by its path and opened with the work database's login. Modal;
// frees itself when closed.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Compare.h"
#include "ui/Databases.h"

namespace Ui {
class TCompare_fm;
}

class TCompare_fm : public QDialog {
    Q_OBJECT
public:
    TCompare_fm(quillon::TDatabases databases, std::int32_t item, const std::string& itemName, TOperationRunner run,
                QWidget* parent = nullptr);
    ~TCompare_fm() override;

    std::unique_ptr<Ui::TCompare_fm> ui;
    compare::TComparison Result;

public slots:
    void btBrowseClick();
    void btCompareClick();
    // Asks for a file (never one that is not a log-transport file) and compares again,
    // writing the repair file there.
    void btRepairClick();

private:
    // Compares with the receiver named in the window; repairFile empty: no repair file.
    // False (the cause shown) when it could not.
    bool Run(const std::string& repairFile);
    void ShowResult();
    quillon::TDatabases FDatabases;
    std::int32_t FItem;
    TOperationRunner FRun;
};

// The open compare window; empty when none is open.
extern TCompare_fm* Compare_fm;
