#pragma once
// The conflict rules of one replication item: the item's rule and each table's, shown and
// set through the same rules quillon-cli's "conflicts --rule" sets. Modal; frees itself
// when closed.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ConflictRule.h"

namespace Ui {
class TConflictRules_fm;
}
class TReplicator;

class TConflictRules_fm : public QDialog {
    Q_OBJECT
public:
    // tables: the work database's user tables (WIN1251), offered besides "every table".
    TConflictRules_fm(TReplicator& replicator, std::int32_t item, const std::string& itemName,
                      const std::vector<std::string>& tables, QWidget* parent = nullptr);
    ~TConflictRules_fm() override;

    std::unique_ptr<Ui::TConflictRules_fm> ui;

public slots:
    void btSetClick();

private:
    // Reads the item's rules again into the list.
    void ShowRules();
    TReplicator& FReplicator;
    std::int32_t FItem;
};

// The open conflict rules window; empty when none is open.
extern TConflictRules_fm* ConflictRules_fm;

namespace quillon {

// The work database's user relations, without the replication's own log tables, by name.
std::vector<std::string> UserTables(TReplicator& replicator);

}  // namespace quillon
