#pragma once
// The data flows window: every data flow by name, edited in place through the main
// window's flows dataset, and the way to configure any one of them. Not modal; each
// opening makes a further window.
#include <QDialog>

#include <functional>
#include <memory>

#include "ui/Databases.h"

namespace Ui {
class TPublications_fm;
}
class TDataSetModel;
class TFIBDataSet;

class TPublications_fm : public QDialog {
    Q_OBJECT
public:
    // qrPublic: the main window's dataset of all data flows (DD_PUBLICATIONS).
    TPublications_fm(TFIBDataSet& qrPublic, const quillon::TDatabases& dbs, QWidget* parent = nullptr);
    ~TPublications_fm() override;

    std::unique_ptr<Ui::TPublications_fm> ui;
    TDataSetModel* Publications_ds;
    // Run when the window closes: the opener shows the flows' new names.
    std::function<void()> OnClosed;

    void done(int result) override;
    // Puts the window level with the main window's grids (top, in screen coordinates),
    // clear of its databases list (mainFrame and databases: their screen rectangles).
    void PlaceBeside(const QRect& mainFrame, const QRect& databases, int top);

public slots:
    void btConfigureClick();
    void FormClose();

private:
    TFIBDataSet& FPublic;
    quillon::TDatabases FDbs;
};

// The data flows window opened last, while it is open.
extern TPublications_fm* Publications_fm;
