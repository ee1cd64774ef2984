/*
 * Implements the program's single help window. The constructor registers it in HelpViewer_fm for
 * OpenHelp to reuse, and the destructor clears that pointer. ShowSection loads the guide only when
 * it differs and then scrolls to the context's anchor.
 */
#include "ui/HelpViewer.h"

#include <QFileInfo>
#include <QTextBrowser>

#include "ui/Help.h"
#include "ui/WindowPlace.h"
#include "ui_HelpViewer.h"

THelpViewer_fm* HelpViewer_fm = nullptr;

THelpViewer_fm::THelpViewer_fm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::THelpViewer_fm>()) {
    ui->setupUi(this);
    // The window frees itself on close, and its destructor then clears HelpViewer_fm.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    HelpViewer_fm = this;
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->btContents, &QPushButton::clicked, ui->brGuide, &QTextBrowser::home);
    quillon::KeepWindowPlace(this, "HelpViewer");
}

THelpViewer_fm::~THelpViewer_fm() {
    if (HelpViewer_fm == this) HelpViewer_fm = nullptr;
}

void THelpViewer_fm::ShowSection(const QString& guidePath, int context) {
    const QUrl url = quillon::HelpUrl(guidePath, context);
    // The guide is reloaded only when the document, ignoring the fragment, differs. Clearing the
    // history keeps Back from returning to an earlier guide.
    if (ui->brGuide->source().adjusted(QUrl::RemoveFragment) != url.adjusted(QUrl::RemoveFragment)) {
        ui->brGuide->setSource(QUrl::fromLocalFile(guidePath));
        ui->brGuide->clearHistory();
    }
    ui->brGuide->scrollToAnchor(url.fragment());
    // Falls back to the guide's file name when the document has no title.
    setWindowTitle(ui->brGuide->documentTitle().isEmpty() ? QFileInfo(guidePath).fileName()
                                                          : ui->brGuide->documentTitle());
}
