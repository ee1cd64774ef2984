#pragma once
// Pictures of windows as the operator sees them. With QUILLON_SCREENSHOTS set to a folder,
// a test saves what it drew there, in the screen's own pixels: under QT_SCALE_FACTOR=2 a
// 400-point window is a 800-pixel picture.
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

// An empty picture of size points, at the pixel ratio of like.
inline QPixmap Canvas(QSizeF points, const QPixmap& like) {
    const qreal ratio = like.devicePixelRatio();
    QPixmap canvas((points * ratio).toSize());
    canvas.setDevicePixelRatio(ratio);
    return canvas;
}

// A window as drawn, under a strip with its caption (a bare X server draws no frames).
inline QPixmap Framed(QWidget* window) {
    const QPixmap client = window->grab();
    const QSizeF points = client.deviceIndependentSize();
    QPixmap shot = Canvas(QSizeF(points.width(), points.height() + 24), client);
    shot.fill(QColor(40, 70, 120));
    QPainter painter(&shot);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(8, 0, points.width() - 16, 24), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    painter.drawPixmap(QPointF(0, 24), client);
    return shot;
}

// One window with another centred over it.
inline QPixmap Screen(QWidget* below, QWidget* above) {
    QPixmap shot = Framed(below);
    QPainter painter(&shot);
    const QPixmap top = Framed(above);
    const QSizeF size = shot.deviceIndependentSize(), topSize = top.deviceIndependentSize();
    const QPointF corner((size.width() - topSize.width()) / 2, (size.height() - topSize.height()) / 2);
    painter.drawPixmap(corner, top);
    painter.setPen(Qt::black);
    painter.drawRect(QRectF(corner, topSize - QSizeF(1, 1)));
    return shot;
}

}  // namespace shots
