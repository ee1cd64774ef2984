#include "ui/MsgForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>

#include "engine/Console.h"
#include "ui/Operations.h"
#include "ui/ScreenText.h"
#include "ui/StatusBar.h"
#include "ui_MsgForm.h"

TMsg_fm* Msg_fm = nullptr;

TMsg_fm::TMsg_fm(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TMsg_fm>()) {
    ui->setupUi(this);
    // A dialog frame without title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->StatusBar1->AddPanel(500);
    ui->pbProgress->hide();
    // The designed width; the height holds the bar too once a count shows it.
    setFixedWidth(367);
    setMinimumHeight(58);
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

TMsg_fm::~TMsg_fm() {
    if (Msg_fm == this) Msg_fm = nullptr;
}

void TMsg_fm::Replicator1JobProgress(TReplicator&, const TJobProgress& Progress) {
    const QString text = quillon::FromWin1251(Progress.Text);
    ui->StatusBar1->SetPanelText(0, text);
    if (const auto perMille = quillon::ProgressPerMille(Progress)) {
        ui->pbProgress->setValue(*perMille);
        ui->pbProgress->setFormat(QString("%1 of %2").arg(Progress.Done).arg(Progress.Total));
        if (ui->pbProgress->isHidden()) {
            ui->pbProgress->show();
            adjustSize();
        }
    }
    // As quillon-cli prints: a line per step, a count as one updated line, stamped lines
    // in a log.
    if (EchoToStdErr) console::PrintProgress(Progress);
    if (FRepaints.Due()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMsg_fm::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TMsg_fm::FormClose() {
    if (Msg_fm == this) Msg_fm = nullptr;
}
