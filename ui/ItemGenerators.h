#pragma once
// The generators of one replication item: generators of its sender that its receiver must
// never fall behind, whose values every export carries and every import raises the
// receiver's to. Edited through the same rules as quillon-cli's "config generator". Modal;
// frees itself when closed.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/Databases.h"

namespace Ui {
class TItemGenerators_fm;
}

class TItemGenerators_fm : public QDialog {
    Q_OBJECT
public:
    // The connected work database's generators are offered; any name may be typed.
    TItemGenerators_fm(const quillon::TDatabases& dbs, std::int32_t item, const std::string& itemName,
                       QWidget* parent = nullptr);
    ~TItemGenerators_fm() override;

    std::unique_ptr<Ui::TItemGenerators_fm> ui;

public slots:
    void btAddClick();
    void btRemoveClick();

private:
    // Reads the item's generators again into the list.
    void ShowGenerators();
    quillon::TDatabases FDbs;
    std::int32_t FItem;
};

// The open generators window; empty when none is open.
extern TItemGenerators_fm* ItemGenerators_fm;
