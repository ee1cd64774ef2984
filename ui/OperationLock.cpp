#include "ui/OperationLock.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace quillon {

namespace {

TOperationLock* gHolder = nullptr;

bool IsInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop: return true;
        case QEvent::Close: return event->spontaneous();
        default: return false;
    }
}

// The widget an event is for. Key and mouse events from the window system reach a
// top-level widget's window (a QWindow) first, which hands them on to the widget; a
// shortcut's event goes to the shortcut, which belongs to a widget.
QWidget* TargetWidget(QObject* watched) {
    if (auto* window = qobject_cast<QWindow*>(watched)) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window) return top;
        return nullptr;
    }
    for (QObject* o = watched; o; o = o->parent())
        if (auto* widget = qobject_cast<QWidget*>(o)) return widget;
    return nullptr;
}

// A box the operation shows itself (an error, an information of the preparation).
bool InActiveModal(QObject* watched) {
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* widget = TargetWidget(watched);
    if (!modal || !widget) return false;
    return widget == modal || modal->isAncestorOf(widget);
}

}  // namespace

TOperationLock::TOperationLock() {
    if (gHolder) return;
    gHolder = this;
    FAcquired = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

TOperationLock::~TOperationLock() {
    if (!FAcquired) return;
    // Input that arrived meanwhile is dropped now rather than handled afterwards.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    gHolder = nullptr;
}

bool TOperationLock::Running() { return gHolder != nullptr; }

void TOperationLock::KeepPainted() {
    if (Running() && gHolder->FRepaints.Due()) QCoreApplication::processEvents();
}

bool TOperationLock::eventFilter(QObject* watched, QEvent* event) {
    if (IsInput(event) && !InActiveModal(watched)) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quillon
