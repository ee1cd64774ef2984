/*
 * Builds the About dialog from its designer form and styles it. Each time it is shown, it centres
 * itself on its screen and fills in the version. The global AboutBox points at the dialog from
 * construction until the dialog closes or is destroyed.
 */
#include "ui/About.h"

#include <QCloseEvent>
#include <QScreen>

#include "ui/Application.h"
#include "ui/Help.h"
#include "ui/Version.h"
#include "ui_About.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TAboutBox>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // With this attribute, close() also deletes the dialog, so the destructor runs after
    // closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(246, 280);
    AboutBox = this;
    // The background picture: a soft gradient behind the name.
    ui->Panel1->setStyleSheet(
        "#Panel1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #dfe8f3, stop:1 #9fb6d3); }");
    QFont name = ui->ProductName->font();
    name.setPointSize(26);
    name.setBold(true);
    name.setItalic(true);
    ui->ProductName->setFont(name);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
    quillon::AddHelpKey(this, quillon::helpcontext::kConnecting);
}

TAboutBox::~TAboutBox() {
    // Compares before clearing, so a box that is not the current one leaves the pointer of the
    // current one alone.
    if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Moves the dialog so that its centre meets the centre of the screen's free area. For example,
    // a 1920x1040 area has its centre at (960,520), and the 246x280 rect has its centre at
    // (122,139), so the top-left goes to (838,381).
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

// Runs on every show, so the label is filled again whenever the box reappears.
void TAboutBox::FormShow() { ui->Label1->setText("Version " + quillon::ProgramVersion()); }

void TAboutBox::OKButtonClick() { close(); }

void TAboutBox::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TAboutBox::FormClose() {
    if (AboutBox == this) AboutBox = nullptr;
}
