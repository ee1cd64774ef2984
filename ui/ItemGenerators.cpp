/*
 * A dialog listing the generators attached to one replication item, with a combo box offering the
 * work database's own generators. Add and Remove each go through the configuration editor and
 * commit with CommitRetaining, so the transaction stays open. Both then reread the list through
 * ShowGenerators, whether or not the edit succeeded.
 */
#include "ui/ItemGenerators.h"

#include <QLineEdit>
#include <QShortcut>

#include "engine/Configuration.h"
#include "engine/ItemGenerators.h"
#include "fib/FIBTransaction.h"
#include "ui/Application.h"
#include "ui/Help.h"
#include "ui/ScreenText.h"
#include "ui/WindowPlace.h"
#include "ui_ItemGenerators.h"

TItemGenerators_fm* ItemGenerators_fm = nullptr;

TItemGenerators_fm::TItemGenerators_fm(const quillon::TDatabases& dbs, std::int32_t item, const std::string& itemName,
                                       QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TItemGenerators_fm>()), FDbs(dbs), FItem(item) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The global pointer tracks the open window; the destructor clears it only if it still points
    // here, because the window deletes itself on close.
    ItemGenerators_fm = this;
    setWindowTitle("Generators of \"" + quillon::FromWin1251(itemName) + "\"");
    try {
        // A failure here is only shown: the window still opens with an empty offer list, and names
        // can still be typed.
        for (const auto& name : itemgenerators::UserGenerators(FDbs.Work, FDbs.WorkTr))
            ui->edName->addItem(quillon::FromWin1251(name));
    } catch (const std::exception& e) {
        quillon::ShowException(e);
    }
    ui->edName->setCurrentIndex(-1);
    connect(ui->btAdd, &QPushButton::clicked, this, &TItemGenerators_fm::btAddClick);
    connect(ui->btRemove, &QPushButton::clicked, this, &TItemGenerators_fm::btRemoveClick);
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::close);
    // Enter in the name adds it, Delete in the list removes the one selected.
    connect(ui->edName->lineEdit(), &QLineEdit::returnPressed, this, &TItemGenerators_fm::btAddClick);
    // WidgetShortcut: Delete acts only while the list itself has the focus, so Delete in the name
    // field still edits its text.
    auto* remove = new QShortcut(QKeySequence::Delete, ui->lsGenerators, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &TItemGenerators_fm::btRemoveClick);
    quillon::KeepWindowPlace(this, "ItemGenerators");
    quillon::AddHelpKey(this, quillon::helpcontext::kMainWindow);
    ShowGenerators();
}

TItemGenerators_fm::~TItemGenerators_fm() {
    if (ItemGenerators_fm == this) ItemGenerators_fm = nullptr;
}

void TItemGenerators_fm::ShowGenerators() {
    ui->lsGenerators->clear();
    try {
        for (const auto& name : itemgenerators::ForItem(FDbs.Config, FDbs.ConfigTr, FItem))
            ui->lsGenerators->addItem(quillon::FromWin1251(name));
    } catch (const std::exception& e) {
        quillon::ShowException(e);
    }
    // Remove is usable only while the list has a row.
    ui->btRemove->setEnabled(ui->lsGenerators->count() > 0);
}

void TItemGenerators_fm::btAddClick() {
    try {
        quillon::config::TEditor(FDbs.Config, FDbs.ConfigTr).AddGenerator(FItem, quillon::ToWin1251Exact(ui->edName->currentText()));
        FDbs.ConfigTr.CommitRetaining();
        // The field is cleared only after a successful commit; when the editor throws, the typed
        // name stays so it can be corrected.
        ui->edName->setCurrentIndex(-1);
        ui->edName->clearEditText();
    } catch (const std::exception& e) {
        quillon::ShowException(e);
    }
    ShowGenerators();
}

void TItemGenerators_fm::btRemoveClick() {
    const QListWidgetItem* current = ui->lsGenerators->currentItem();
    if (!current) return;
    try {
        quillon::config::TEditor(FDbs.Config, FDbs.ConfigTr).RemoveGenerator(FItem, quillon::ToWin1251(current->text()));
        FDbs.ConfigTr.CommitRetaining();
    } catch (const std::exception& e) {
        quillon::ShowException(e);
    }
    ShowGenerators();
}
