#pragma once
// Pictures of windows as the operator sees them. With QUILLON_SCREENSHOTS set to a folder,
// a test saves what it drew there.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace shots {

inline void SaveShot(const QPixmap& pixmap, const char* name) {
    const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(pixmap.save(folder + "/" + name));
    }
}

// A window as drawn, under a strip with its caption (a bare X server draws no frames).
inline QPixmap Framed(QWidget* window) {
    const QPixmap client = window->grab();
    QPixmap shot(client.width(), client.height() + 24);
    shot.fill(QColor(40, 70, 120));
    QPainter painter(&shot);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, shot.width() - 16, 24), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    painter.drawPixmap(0, 24, client);
    return shot;
}

// One window with another centred over it.
inline QPixmap Screen(QWidget* below, QWidget* above) {
    QPixmap shot = Framed(below);
    QPainter painter(&shot);
    const QPixmap top = Framed(above);
    painter.drawPixmap((shot.width() - top.width()) / 2, (shot.height() - top.height()) / 2, top);
    painter.setPen(Qt::black);
    painter.drawRect((shot.width() - top.width()) / 2, (shot.height() - top.height()) / 2, top.width() - 1,
                     top.height() - 1);
    return shot;
}

}  // namespace shots
