/*
 * Shows and sets the conflict rules of one replication item in a dialog. The constructor fills the
 * table combo with the every-table entry followed by the given tables, and the rule combo with
 * each rule's text, carrying the rule's integer as item data. ShowRules then fills the list.
 * ShowRules reads every rule through conflicts::ReadRules and keeps only those of FItem.
 * btSetClick writes the chosen table and rule with conflicts::SetRule and always reads the list
 * again, so the list shows what was stored, also after an error. Choosing a row in the list copies
 * its table and rule back into the two combos.
 */
#include "ui/ConflictRules.h"

#include <QHeaderView>

#include "dbaccess/MessageDlg.h"
#include "engine/Conflicts.h"
#include "engine/Replicator.h"
#include "fib/FIBQuery.h"
#include "ui/Application.h"
#include "ui/DataSetDefs.h"
#include "ui/Help.h"
#include "ui/ScreenText.h"
#include "ui/WindowPlace.h"
#include "ui_ConflictRules.h"

TConflictRules_fm* ConflictRules_fm = nullptr;

namespace {

// The order of this array is the order of the rule combo; btSetClick casts each entry's item data
// back to the enum, so the texts themselves are never parsed.
const TConflictRule kRules[] = {TConflictRule::SenderWins, TConflictRule::ReceiverWins, TConflictRule::Hold,
                                TConflictRule::Configured};

// The list-selection handler finds a rule in the combo by this text with findText, so the four
// texts must stay different from each other.
QString RuleText(TConflictRule rule) {
    switch (rule) {
        case TConflictRule::SenderWins: return "sender wins";
        case TConflictRule::ReceiverWins: return "receiver wins";
        case TConflictRule::Hold: return "hold for the operator";
        case TConflictRule::Configured: return "none (remove the rule)";
    }
    // Reached only for a value outside the four cases; such a rule shows an empty text.
    return {};
}

// Index 0 of the table combo and the text shown for a rule stored with an empty table name;
// btSetClick turns index 0 back into an empty name.
const char* const kEveryTable = "(every table of the item)";

}  // namespace

TConflictRules_fm::TConflictRules_fm(TReplicator& replicator, std::int32_t item, const std::string& itemName,
                                     const std::vector<std::string>& tables, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TConflictRules_fm>()), FReplicator(replicator), FItem(item) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ConflictRules_fm = this;
    setWindowTitle("Conflict rules of \"" + quillon::FromWin1251(itemName) + "\"");
    ui->grRules->setColumnCount(2);
    ui->grRules->setHorizontalHeaderLabels({"Table", "Rule"});
    ui->grRules->verticalHeader()->hide();
    ui->grRules->horizontalHeader()->setStretchLastSection(true);
    ui->grRules->setColumnWidth(0, 220);
    ui->edTable->addItem(kEveryTable);
    for (const auto& t : tables) ui->edTable->addItem(quillon::FromWin1251(t));
    for (const TConflictRule rule : kRules) ui->edRule->addItem(RuleText(rule), static_cast<int>(rule));
    connect(ui->btSet, &QPushButton::clicked, this, &TConflictRules_fm::btSetClick);
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::close);
    // Picking a rule in the list puts its table and rule into the fields below.
    connect(ui->grRules, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row < 0) return;
        // A table text that is not in the combo falls back to index 0, the every-table entry.
        const int table = ui->edTable->findText(ui->grRules->item(row, 0)->text());
        ui->edTable->setCurrentIndex(table < 0 ? 0 : table);
        // If the text is not found, findText gives -1 and the combo is left with no current entry.
        ui->edRule->setCurrentIndex(ui->edRule->findText(ui->grRules->item(row, 1)->text()));
    });
    quillon::KeepWindowPlace(this, "ConflictRules");
    quillon::AddHelpKey(this, quillon::helpcontext::kConflictRules);
    ShowRules();
}

TConflictRules_fm::~TConflictRules_fm() {
    if (ConflictRules_fm == this) ConflictRules_fm = nullptr;
}

void TConflictRules_fm::ShowRules() {
    // Rows are cleared first, so reading again after a Set does not add the rules twice.
    ui->grRules->setRowCount(0);
    std::vector<conflicts::TRuleSetting> rules;
    try {
        // On a read error the message is shown and the list stays empty.
        rules = conflicts::ReadRules(FReplicator);
    } catch (const std::exception& e) {
        quillon::ShowException(e);
    }
    for (const auto& r : rules) {
        if (r.Item != FItem) continue;
        const int row = ui->grRules->rowCount();
        ui->grRules->insertRow(row);
        // An empty table name is the item-wide rule and is shown under the every-table text.
        ui->grRules->setItem(row, 0, new QTableWidgetItem(r.Table.empty() ? QString(kEveryTable) : quillon::FromWin1251(r.Table)));
        ui->grRules->setItem(row, 1, new QTableWidgetItem(RuleText(r.Rule)));
    }
    ui->grRules->sortItems(0);
}

void TConflictRules_fm::btSetClick() {
    // Index 0 (every table) or no selection (-1) is passed on as an empty table name; any other
    // entry is converted back to WIN1251.
    const std::string table = ui->edTable->currentIndex() <= 0 ? std::string() : quillon::ToWin1251(ui->edTable->currentText());
    const auto rule = static_cast<TConflictRule>(ui->edRule->currentData().toInt());
    try {
        conflicts::SetRule(FReplicator, FItem, table, rule);
    } catch (const std::exception& e) {
        quillon::ShowException(e);
    }
    ShowRules();
}

namespace quillon {

// Runs the same relations select the lookup in the conditions window uses, on the replicator's
// work database and transaction; the names come back trimmed and in name order.
std::vector<std::string> UserTables(TReplicator& replicator) {
    std::vector<std::string> names;
    TFIBQuery q(replicator.WorkDB(), replicator.Tran());
    q.SetSQL(kUserRelationsSQL);
    for (q.ExecQuery(); !q.Eof(); q.Next()) names.push_back(q.Fields(0).AsString());
    return names;
}

}  // namespace quillon
