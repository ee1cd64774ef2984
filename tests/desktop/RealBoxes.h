#pragma once
// Real message boxes in tests: the desktop program's own box, answered from inside its
// event loop with key and mouse events delivered through the window system, as an
// operator's would be.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace realboxes {

// Runs answer on the next message box that opens. A box still open two seconds after
// its answer is a failure; it is then closed so that the test ends.
inline void WhenBoxShows(std::function<void(QMessageBox*)> answer) {
    auto* poll = new QTimer();
    poll->setInterval(20);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed()) {
            if (++*waited > 500) poll->deleteLater();  // no box came
            return;
        }
        poll->stop();
        poll->deleteLater();
        QPointer<QMessageBox> open(box);
        answer(box);
        QTimer::singleShot(2000, box, [open] {
            if (!open || !open->isVisible()) return;
            ADD_FAILURE() << "the box took no notice of its answer";
            open->reject();
        });
    });
    poll->start();
}

}  // namespace realboxes
