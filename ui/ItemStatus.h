#pragma once
// Where replication stands at the connected work database, read as quillon-cli status reads
// it: each item it sends (last export, operations not exported yet) or receives (operations
// waiting or failed in its temporary log, conflicts), and whether anything needs the operator.
// Modal; frees itself when closed.
#include <QDialog>

#include <memory>

#include "engine/StatusReport.h"

namespace Ui {
class TItemStatus_fm;
}
class TReplicator;

class TItemStatus_fm : public QDialog {
    Q_OBJECT
public:
    // database, configDatabase: the names the report gives the two databases.
    TItemStatus_fm(TReplicator& replicator, const std::string& database, const std::string& configDatabase,
                   QWidget* parent = nullptr);
    ~TItemStatus_fm() override;

    std::unique_ptr<Ui::TItemStatus_fm> ui;
    statusreport::StatusReport Report;

public slots:
    // Reads the report again and shows it.
    void btRefreshClick();

private:
    TReplicator& FReplicator;
};

// The open status window; empty when none is open.
extern TItemStatus_fm* ItemStatus_fm;
