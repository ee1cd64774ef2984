#include "ui/StatusBar.h"

#include <QPainter>

#include <algorithm>

namespace {

// A panel too narrow for its text shortens it with an ellipsis: a right-aligned text loses
// its beginning (a long path keeps its file name), any other its end.
class TPanel : public QLabel {
public:
    explicit TPanel(QWidget* parent) : QLabel(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawFrame(&painter);
        const int indent = std::max(this->indent(), 0);
        const QRect area = contentsRect().adjusted(indent, 0, -indent, 0);
        const Qt::TextElideMode mode = alignment() & Qt::AlignRight ? Qt::ElideLeft : Qt::ElideRight;
        painter.drawText(area, static_cast<int>(alignment()), fontMetrics().elidedText(text(), mode, area.width()));
    }
};

}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

void TStatusBar::AddPanel(int width, Qt::Alignment alignment) {
    // Panels before the last keep their width; the last one gives way when the window
    // is narrow, so the panels never widen the window.
    if (!FPanels.empty()) {
        QLabel* previous = FPanels.back();
        previous->setFixedWidth(previous->maximumWidth());
        previous->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    QLabel* panel = NewPanel(alignment);
    panel->setMaximumWidth(width);
    addWidget(panel, 1);
}

void TStatusBar::AddStretchPanel(int stretch, Qt::Alignment alignment) { addWidget(NewPanel(alignment), stretch); }

QLabel* TStatusBar::NewPanel(Qt::Alignment alignment) {
    auto* panel = new TPanel(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    panel->setMinimumWidth(0);
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panel->setIndent(2);
    FPanels.push_back(panel);
    return panel;
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    QLabel* panel = Panel(index);
    panel->setText(text);
    // The whole text, also where the panel shows it shortened.
    panel->setToolTip(text);
}
