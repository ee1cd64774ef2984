#pragma once
// The About box: the product name and the program's version. Frees itself when closed.
#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    std::unique_ptr<Ui::TAboutBox> ui;

public slots:
    void FormShow();
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
};

// The open About box; empty when none is open.
extern TAboutBox* AboutBox;
