/*
 * Attaches to a window a TWindowPlace, owned by it, that restores the window's geometry at once
 * and, through an event filter, restores column widths on the first show and saves geometry and
 * widths on each non-spontaneous hide. Geometry is stored as base64 under the window's name and
 * widths as comma-separated numbers under "<window>.<grid>", in section Windows of the file
 * SettingsFileName names. Widths are tracked per named grid as the operator resizes them; resizes
 * during and just after a model reset are ignored.
 */
#include "ui/WindowPlace.h"

#include <QEvent>
#include <QHeaderView>
#include <QMap>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include "ui/IniFile.h"
#include "ui/Settings.h"

namespace quillon {

namespace {

class TWindowPlace : public QObject {
public:
    // Parenting to the window deletes this object together with it.
    TWindowPlace(QWidget* window, QString name) : QObject(window), FWindow(window), FName(std::move(name)) {
        const QString geometry = Settings().ReadString(kWindowsSection, FName, {});
        if (!geometry.isEmpty()) FWindow->restoreGeometry(QByteArray::fromBase64(geometry.toLatin1()));
        FWindow->installEventFilter(this);
    }

    // A window's datasets may close (and its grids fall back to their first widths) before
    // it hides: the widths are kept as the operator left them, not as a reset makes them.
    void FollowColumns() {
        for (QTableView* grid : FWindow->findChildren<QTableView*>()) {
            if (grid->objectName().isEmpty() || !grid->model()) continue;
            QHeaderView* header = grid->horizontalHeader();
            const QString name = grid->objectName();
            const auto keep = [this, header, name] {
                // During a reset, or with no columns yet, the widths kept last stand.
                if (FResetting.value(name) || header->count() == 0) return;
                QStringList widths;
                for (int c = 0; c < header->count(); ++c) widths << QString::number(header->sectionSize(c));
                FWidths[name] = widths.join(',');
            };
            connect(header, &QHeaderView::sectionResized, this, keep);
            connect(grid->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this, keep, name] {
                keep();
                // Widths are taken just before the reset; resizes after it are ignored until the
                // flag clears.
                FResetting[name] = true;
            });
            // What the window does at once after a reset (fitting columns) is not the operator's.
            connect(grid->model(), &QAbstractItemModel::modelReset, this, [this, name] {
                // The flag clears on the next event-loop turn, after the window's immediate column
                // fitting has run.
                QTimer::singleShot(0, this, [this, name] { FResetting[name] = false; });
            });
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FWindow) {
            // Column restore waits for the first show, when the grids have their models and
            // columns; later shows keep the operator's widths.
            if (event->type() == QEvent::Show && !FColumnsRestored) {
                FColumnsRestored = true;
                RestoreColumns();
                FollowColumns();
            } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
                Save();
            }
        }
        // Returns false so the window still receives every event.
        return false;
    }

private:
    static TIniFile Settings() { return TIniFile(SettingsFileName()); }
    QString GridKey(const QTableView* grid) const { return FName + "." + grid->objectName(); }
    QMap<QString, QString> FWidths;  // grid name: its column widths as last left
    QMap<QString, bool> FResetting;

    void RestoreColumns() {
        for (QTableView* grid : FWindow->findChildren<QTableView*>()) {
            if (grid->objectName().isEmpty()) continue;
            const QStringList widths = Settings().ReadString(kWindowsSection, GridKey(grid), {}).split(',', Qt::SkipEmptyParts);
            QHeaderView* header = grid->horizontalHeader();
            // The last column takes what is left when it stretches.
            const int count = std::min<int>(static_cast<int>(widths.size()), header->count() - (header->stretchLastSection() ? 1 : 0));
            for (int c = 0; c < count; ++c) {
                bool ok = false;
                const int width = widths[c].toInt(&ok);
                // Non-numeric or non-positive entries are skipped and leave that column as it is.
                if (ok && width > 0) header->resizeSection(c, width);
            }
        }
    }

    void Save() {
        const TIniFile settings = Settings();
        settings.WriteString(kWindowsSection, FName, QString::fromLatin1(FWindow->saveGeometry().toBase64()));
        // Only grids whose widths were kept since the first show are written; any other grid keeps
        // its saved value.
        for (auto i = FWidths.cbegin(); i != FWidths.cend(); ++i)
            settings.WriteString(kWindowsSection, FName + "." + i.key(), i.value());
    }

    QWidget* FWindow;
    QString FName;
    bool FColumnsRestored = false;
};

}  // namespace

// No pointer is kept: the object lives as long as the window.
void KeepWindowPlace(QWidget* window, const QString& name) { new TWindowPlace(window, name); }

}  // namespace quillon
