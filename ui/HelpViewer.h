#pragma once
// The operator's guide in a window of the program, for a desktop without a web browser:
// opened at a help context's section, not modal, one window that later requests reuse.
#include <QDialog>

#include <memory>

namespace Ui {
class THelpViewer_fm;
}

class THelpViewer_fm : public QDialog {
    Q_OBJECT
public:
    explicit THelpViewer_fm(QWidget* parent = nullptr);
    ~THelpViewer_fm() override;

    std::unique_ptr<Ui::THelpViewer_fm> ui;

    // Shows the guide at the section of the context ("context-2").
    void ShowSection(const QString& guidePath, int context);
};

// The open help window; empty when none is open.
extern THelpViewer_fm* HelpViewer_fm;
