#include "ui/Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>

#include "fib/CodePage1251.h"
#include "fib/FIBConnect.h"
#include "ui/Login.h"
#include "ui/Settings.h"
#include "ui/StatusBar.h"
#include "ui_Main.h"

TMainForm* MainForm = nullptr;
std::int32_t MasterId = 1;

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>()) {
    ui->setupUi(this);
    sbBot = ui->sbBot;
    sbBot->AddPanel(300, Qt::AlignLeft);
    sbBot->AddPanel(500, Qt::AlignRight);

    // Design-time presets: they only serve batch mode as the defaults of /db and /cb.
    // The work database has none, so a scheduled job always names its database.
    dbConfig.SetDatabaseName(quillon::ToDbName(quillon::DefaultConfigDbName()));
    fib::BindTransaction(dbSample, trSample);
    fib::BindTransaction(dbConfig, trConfig);
    Replicator1.SetConfigDB(&dbConfig);
    Replicator1.SetWorkDB(&dbSample);
    Replicator1.SetTran(&trSample);
    Replicator1.SetCfgTran(&trConfig);
    Replicator1.OnJobProgress = [this](TReplicator& sender, const std::string& text) {
        Replicator1JobProgress(sender, text);
    };

    tm.setInterval(1000);
    tm.setSingleShot(false);
    connect(&tm, &QTimer::timeout, this, &TMainForm::tmTimer);
    connect(ui->itConnect, &QAction::triggered, this, &TMainForm::itConnectClick);
    connect(ui->itDisconnect, &QAction::triggered, this, &TMainForm::itDisconnectClick);
    connect(ui->itExit, &QAction::triggered, this, &TMainForm::itExitClick);
}

TMainForm::~TMainForm() {
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FShown && !event->spontaneous()) {
        FShown = true;
        FormShow();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) QCoreApplication::quit();
}

void TMainForm::FormShow() { tm.start(); }

void TMainForm::tmTimer() {
    tm.stop();
    if (!quillon::IsBatchCommandLine(Arguments)) {
        btConnectClick();
        return;
    }
    RunBatchJob();
}

void TMainForm::btConnectClick() { LogInForm->exec(); }

void TMainForm::btDisconnectClick() {
    if (dbConfig.Connected()) dbConfig.Close();
    if (dbSample.Connected()) dbSample.Close();
}

void TMainForm::itConnectClick() { btConnectClick(); }
void TMainForm::itDisconnectClick() { btDisconnectClick(); }
void TMainForm::itExitClick() { close(); }

void TMainForm::OpenConfigDataSets() {}

void TMainForm::Replicator1JobProgress(TReplicator&, const std::string& JobDesc) {
    sbBot->SetPanelText(0, QString::fromStdString(Win1251ToUtf8(JobDesc)));
}

void TMainForm::PostClose() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }
