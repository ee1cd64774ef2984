// The main window's state between operations: which database is connected, the window's
// size and columns, and the end of the program on a termination signal.
#include <QDockWidget>
#include <QHeaderView>

#include "fib/FIBError.h"
#include "ui/DBGrid.h"
#include "ui/Main.h"
#include "ui/OperationLock.h"
#include "ui/Operations.h"
#include "ui/Settings.h"
#include "ui/StatusBar.h"
#include "ui_Main.h"

void TMainForm::ShowConnection() {
    const bool work = dbSample.Connected();
    const QString name = work ? quillon::FromDbName(dbSample.DatabaseName()) : QString();
    setWindowTitle(work ? "Quillon - " + name : "Quillon");
    sbBot->SetPanelText(1, name);
    if (!work) sbBot->SetPanelText(0, QString());
    const bool both = work && dbConfig.Connected();
    QWidget* const needBoth[] = {ui->btPrepare, ui->btUnprepare, ui->btExport, ui->btImport, ui->btSetCond,
                                       ui->btHistory, ui->btViewImportRes, ui->btNewFlow, ui->btConfigure,
                                       ui->btPublications};
    for (QWidget* w : needBoth) w->setEnabled(both);
    for (QAction* a : {ui->Preparedatabase1, ui->Uppreparedatabase1, ui->Exportdata1, ui->Importdata1,
                       ui->itDataflows, ui->itConditions, ui->itHistory, ui->Importresult1,
                       ui->itConfiguredataflow, ui->itNewFlow, ui->itConflictRules, ui->itStatus})
        a->setEnabled(both);
    ui->itDisconnect->setEnabled(work);
    if (both) SelectConnectedDatabase();
}

void TMainForm::SelectConnectedDatabase() {
    std::optional<std::int32_t> id;
    try {
        id = quillon::PreparedAs(dbSample, trSample);
    } catch (const EFIBError&) {
        return;  // not readable: the selection stays
    }
    if (id && qrObjects.Active()) qrObjects.Locate("ID", TFIBVariant{std::int64_t{*id}});
}

void TMainForm::RestoreLayout() {
    const quillon::TSettings settings;
    const QString geometry = settings.ReadString(objectName() + '.' + quillon::kGeometryKey, QString());
    if (geometry.isEmpty() || !restoreGeometry(QByteArray::fromBase64(geometry.toLatin1()))) resize(760, 560);
    // The operations panel starts a few lines high; the grids take the rest.
    const QString state = settings.ReadString(objectName() + ".State", QString());
    if (state.isEmpty() || !restoreState(QByteArray::fromBase64(state.toLatin1())))
        if (auto* dock = findChild<QDockWidget*>("dkOperations"))
            resizeDocks({dock}, {fontMetrics().lineSpacing() * 5}, Qt::Vertical);
    for (TDBGrid* grid : Grids()) {
        const QString state = settings.ReadString(objectName() + '.' + grid->objectName(), QString());
        if (!state.isEmpty()) grid->horizontalHeader()->restoreState(QByteArray::fromBase64(state.toLatin1()));
    }
}

void TMainForm::SaveLayout() {
    const quillon::TSettings settings;
    settings.WriteString(objectName() + '.' + quillon::kGeometryKey, QString::fromLatin1(saveGeometry().toBase64()));
    settings.WriteString(objectName() + ".State", QString::fromLatin1(saveState().toBase64()));
    for (TDBGrid* grid : Grids())
        settings.WriteString(objectName() + '.' + grid->objectName(),
                             QString::fromLatin1(grid->horizontalHeader()->saveState().toBase64()));
}

void TMainForm::Terminate() {
    FTerminating = true;
    // A running operation ends first; RunOperation closes the window then.
    if (quillon::TOperationLock::Running()) return;
    if (close()) return;
    // A pending row the server refuses cannot be kept: it is dropped, and the program ends.
    for (TEnhIBDataSet* ds : {&qrObjects, &qrItems, &qrPublic, &qrSubscript})
        if (ds->Active() && ds->State() != TDataSetState::dsBrowse) ds->Cancel();
    close();
}
