/*
 * Dialog that edits one data flow: a check list of tables, a check list of the selected table's
 * columns, and two editable lists for a column's lookup table and key field. Each handler writes
 * its change at once through the TFlowCfgData methods inside Run, which on an error shows the
 * table's state as the database now holds it, then the error. FTables and FFields match the two
 * lists item by item, so a list index names a table or column. Lists filled from code are changed
 * under QSignalBlocker, so their change handlers, which write the configuration, run for operator
 * edits and for explicit calls only.
 */
#include "ui/FlowCfg.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <set>

#include "engine/Configuration.h"
#include "engine/SqlText.h"
#include "ui/Application.h"
#include "ui/Help.h"
#include "ui/CheckStates.h"
#include "ui/DataSetModel.h"
#include "ui/ScreenText.h"
#include "ui/WindowPlace.h"
#include "ui_FlowCfg.h"

TFlowCfg_fm* FlowCfg_fm = nullptr;

namespace {

// Names in the configuration tables are at most 31 characters.
constexpr int kNameLength = static_cast<int>(quillon::config::kCatalogueNameLength);


// Text and list of a drop-down list set from code, which runs no change handler.
void SetText(QComboBox* box, const std::string& text) {
    const QSignalBlocker block(box);
    box->setEditText(quillon::FromWin1251(text));
}

void SetList(QComboBox* box, const std::vector<std::string>& names) {
    const QSignalBlocker block(box);
    box->clear();
    for (const auto& name : names) box->addItem(quillon::FromWin1251(name));
    // Clearing the index and the text keeps the refilled list from selecting its first name.
    box->setCurrentIndex(-1);
    box->clearEditText();
}

// A name typed with a character that WIN1251 lacks loses that character again, and the
// operator is told which it was; true when that happened.
bool RefuseForeignText(QComboBox* box) {
    const QString text = box->currentText();
    const auto foreign = quillon::FirstNonWin1251(text);
    if (!foreign) return false;
    QString kept;
    for (const char32_t code : text.toUcs4()) {
        const QString one = QString::fromUcs4(&code, 1);
        if (!quillon::FirstNonWin1251(one)) kept += one;
    }
    {
        const QSignalBlocker block(box);
        box->setEditText(kept);
    }
    quillon::ShowException(quillon::ENotWin1251(*foreign));
    return true;
}

void PrepareLookupList(QComboBox* box) {
    box->setCompleter(nullptr);  // the typed text is stored as typed, never completed
    // The operator cannot type more characters than the configuration tables' name length.
    box->lineEdit()->setMaxLength(kNameLength);
}

}  // namespace

TFlowCfg_fm::TFlowCfg_fm(const quillon::TDatabases& dbs, QWidget* parent)
    : QDialog(parent), TFlowCfgData(dbs), ui(std::make_unique<Ui::TFlowCfg_fm>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    PrepareLookupList(ui->RefTable_ed);
    PrepareLookupList(ui->RefField_ed);
    connect(ui->Tables_lb, &TCheckListBox::Click, this, &TFlowCfg_fm::Tables_lbClick);
    connect(ui->Tables_lb, &TCheckListBox::ClickCheck, this, &TFlowCfg_fm::Tables_lbClickCheck);
    connect(ui->Fields_lb, &TCheckListBox::Click, this, &TFlowCfg_fm::Fields_lbClick);
    connect(ui->Fields_lb, &TCheckListBox::ClickCheck, this, &TFlowCfg_fm::Fields_lbClickCheck);
    connect(ui->RefTable_ed, &QComboBox::editTextChanged, this, &TFlowCfg_fm::RefTable_edChange);
    connect(ui->RefField_ed, &QComboBox::editTextChanged, this, &TFlowCfg_fm::RefField_edChange);
    connect(ui->AddAll_bt, &QPushButton::clicked, this, &TFlowCfg_fm::AddAll_btClick);
    connect(ui->ClearAll_bt, &QPushButton::clicked, this, &TFlowCfg_fm::ClearAll_btClick);
    quillon::KeepWindowPlace(this, "FlowCfg");
    quillon::AddHelpKey(this, quillon::helpcontext::kMainWindow);
}

TFlowCfg_fm::~TFlowCfg_fm() {
    // The global pointer is cleared only while it still points to this window.
    if (FlowCfg_fm == this) FlowCfg_fm = nullptr;
}

void TFlowCfg_fm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

// FormClose runs before QDialog::done, so CloseAll happens on accept, reject and the close button
// alike.
void TFlowCfg_fm::done(int result) {
    FormClose();
    QDialog::done(result);
}

template <class F>
bool TFlowCfg_fm::Run(int tableIndex, F&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        if (tableIndex >= 0) {
            try {
                ui->Tables_lb->SetState(tableIndex, TableState(FTables[tableIndex]));
                if (tableIndex == ui->Tables_lb->ItemIndex()) ShowFields(tableIndex);
            } catch (...) {
                // The first error is the one the operator needs to see.
            }
        }
        quillon::ShowException(error);
        return false;
    }
}

void TFlowCfg_fm::FormActivate() {
    // The lists are filled once, when the window opens; activating it again (after a
    // message box, for instance) keeps them.
    if (FActivated) return;
    // The flag is set before the fill, so a fill that fails is not repeated on every activation.
    FActivated = true;
    Run(-1, [&] {
        FTables = RelationNames();
        const std::vector<Qt::CheckState> states = TableStates(FTables);
        ui->Tables_lb->Clear();
        for (std::size_t i = 0; i < FTables.size(); ++i) ui->Tables_lb->AddItem(quillon::FromWin1251(FTables[i]), states[i]);
    });
}

// Names are compared upper-cased, so a configured "name" marks the catalogue column "NAME".
// SelectTable also makes the table the current one for the lookup edits.
void TFlowCfg_fm::ShowFields(int tableIndex) {
    ui->Fields_lb->Clear();
    FFields.clear();
    std::set<std::string> configured;
    for (const auto& name : SelectTable(FTables[tableIndex])) configured.insert(fib::UpperCase1251(name));
    FFields = ColumnNames(FTables[tableIndex]);
    for (const auto& name : FFields)
        ui->Fields_lb->AddItem(quillon::FromWin1251(name), configured.count(fib::UpperCase1251(name)) ? Qt::Checked : Qt::Unchecked);
}

void TFlowCfg_fm::Tables_lbClick() {
    const int t = ui->Tables_lb->ItemIndex();
    if (t < 0) return;
    Run(t, [&] { ShowFields(t); });
}

bool TFlowCfg_fm::ToggleTable(int tableIndex) {
    // The mark is read before the work; a partly checked mark neither adds nor drops the table.
    const Qt::CheckState state = ui->Tables_lb->State(tableIndex);
    return Run(tableIndex, [&] {
        if (state == Qt::Checked)
            AddTable(FTables[tableIndex]);
        else if (state == Qt::Unchecked)
            DropTable(FTables[tableIndex]);
    });
}

void TFlowCfg_fm::ClearLookups() {
    SetText(ui->RefTable_ed, {});
    SetText(ui->RefField_ed, {});
}

void TFlowCfg_fm::Tables_lbClickCheck() {
    const int t = ui->Tables_lb->ItemIndex();
    if (t < 0) return;
    const bool done = ToggleTable(t);
    // The lookup lists are cleared because the column they showed may no longer be configured.
    ClearLookups();
    // The column marks follow the table's new state at once.
    if (done) Run(t, [&] { ShowFields(t); });
}

void TFlowCfg_fm::Fields_lbClickCheck() {
    const int t = ui->Tables_lb->ItemIndex();
    const int f = ui->Fields_lb->ItemIndex();
    if (t < 0 || f < 0) return;
    const bool inFlow = ui->Fields_lb->Checked(f);
    Run(t, [&] {
        // The table's mark is worked out from the count SetColumn returns and the number of listed
        // columns.
        const int configured = SetColumn(FTables[t], FFields[f], inFlow);
        ui->Tables_lb->SetState(
            t, quillon::TableStateAfterColumns(ui->Tables_lb->State(t), configured, ui->Fields_lb->Count()));
    });
}

void TFlowCfg_fm::Fields_lbClick() {
    const int t = ui->Tables_lb->ItemIndex();
    const int f = ui->Fields_lb->ItemIndex();
    if (t < 0 || f < 0) return;
    Run(t, [&] {
        // The table is selected again only when a different one is current.
        if (SelectedTable() != FTables[t]) SelectTable(FTables[t]);
        // The column's row is read before the lookup table is written back, so the key
        // field shown is this column's.
        const std::optional<quillon::TReference> row = ColumnRow(FFields[f]);
        SetList(ui->RefTable_ed, FTables);
        SetText(ui->RefTable_ed, row ? fib::Trim(row->Table) : std::string());
        // Called directly because SetText blocked the signal; it refills the key-field list for
        // the shown table and writes that table back for the column.
        RefTable_edChange();
        SetText(ui->RefField_ed, row ? fib::Trim(row->Field) : std::string());
    });
}

void TFlowCfg_fm::RefTable_edChange() {
    // With no column selected, the key-field list is still refilled but nothing is written.
    if (RefuseForeignText(ui->RefTable_ed)) return;
    const std::string text = quillon::ToWin1251(ui->RefTable_ed->currentText());
    const int t = ui->Tables_lb->ItemIndex();
    const int f = ui->Fields_lb->ItemIndex();
    Run(t, [&] {
        SetList(ui->RefField_ed, ColumnNames(text));
        if (t >= 0 && f >= 0) SetRefTable(FFields[f], text);
    });
}

void TFlowCfg_fm::RefField_edChange() {
    if (RefuseForeignText(ui->RefField_ed)) return;
    const int t = ui->Tables_lb->ItemIndex();
    const int f = ui->Fields_lb->ItemIndex();
    if (t < 0 || f < 0) return;
    const std::string text = quillon::ToWin1251(ui->RefField_ed->currentText());
    Run(t, [&] { SetRefField(FFields[f], text); });
}

void TFlowCfg_fm::SetAllTables(Qt::CheckState state) {
    // The loop runs from the last table to the first, so item 0 ends selected and its columns are
    // shown. The mark is set before ToggleTable reads it. The first failure stops the loop, and
    // tables already changed stay changed.
    for (int i = ui->Tables_lb->Count() - 1; i >= 0; --i) {
        ui->Tables_lb->SetState(i, state);
        ui->Tables_lb->SetItemIndex(i);
        const bool done = ToggleTable(i);
        ClearLookups();
        if (!done) return;
    }
    const int t = ui->Tables_lb->ItemIndex();
    if (t >= 0) Run(t, [&] { ShowFields(t); });
}

void TFlowCfg_fm::AddAll_btClick() { SetAllTables(Qt::Checked); }

void TFlowCfg_fm::ClearAll_btClick() { SetAllTables(Qt::Unchecked); }

void TFlowCfg_fm::FormClose() { CloseAll(); }

namespace quillon {

// The window deletes itself when closed, and its destructor clears FlowCfg_fm. The flow is opened
// before exec, so the first show fills the lists for that flow.
void ShowFlowCfg(const TDatabases& dbs, int publicationId, const std::string& name, QWidget* parent) {
    auto* window = new TFlowCfg_fm(dbs, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    FlowCfg_fm = window;
    window->OpenFlow(publicationId);
    window->setWindowTitle("\"" + quillon::FromWin1251(name) + "\" data flow");
    window->exec();
}

}  // namespace quillon
