#pragma once
// Seeds a receiver of the current replication item: every current row of the item's tables
// (or of those ticked) at the connected database, its sender, written as a log-transport
// file that the receiver's ordinary import takes, as quillon-cli export --snapshot writes it.
// Modal; frees itself when closed.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Snapshot.h"
#include "ui/Databases.h"

namespace Ui {
class TSeed_fm;
}
class TReplicator;

class TSeed_fm : public QDialog {
    Q_OBJECT
public:
    TSeed_fm(TReplicator& replicator, std::int32_t item, const std::string& itemName, TOperationRunner run,
             QWidget* parent = nullptr);
    ~TSeed_fm() override;

    std::unique_ptr<Ui::TSeed_fm> ui;
    snapshot::TSnapshotOutcome Outcome;

public slots:
    void btBrowseClick();
    void btWriteClick();

private:
    TReplicator& FReplicator;
    std::int32_t FItem;
    TOperationRunner FRun;
    std::string FFile;  // the chosen file, in the local file-name encoding
};

// The open seed window; empty when none is open.
extern TSeed_fm* Seed_fm;
