#include "ui/StatusBar.h"

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

void TStatusBar::AddPanel(int width, Qt::Alignment alignment) {
    // Panels before the last keep their width; the last one gives way when the window
    // is narrow, so the panels never widen the window.
    if (!FPanels.empty()) {
        QLabel* previous = FPanels.back();
        previous->setFixedWidth(previous->maximumWidth());
        previous->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    auto* panel = new QLabel(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    panel->setMinimumWidth(0);
    panel->setMaximumWidth(width);
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panel->setIndent(2);
    addWidget(panel, 1);
    FPanels.push_back(panel);
}
