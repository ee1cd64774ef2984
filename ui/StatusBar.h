#pragma once
// A status bar made of panels, each a text of its own width (or share) and alignment; a text
// too long for its panel is shortened with an ellipsis and shown whole as the panel's tip.
#include <QLabel>
#include <QStatusBar>

#include <vector>

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    // Appends a panel of the given width. A window narrower than its panels cuts the
    // last panels short instead of growing.
    void AddPanel(int width, Qt::Alignment alignment = Qt::AlignLeft);
    // Appends a panel that takes a share of the bar's width by its stretch, however wide
    // the window is.
    void AddStretchPanel(int stretch, Qt::Alignment alignment = Qt::AlignLeft);
    int PanelCount() const { return static_cast<int>(FPanels.size()); }
    QLabel* Panel(int index) const { return FPanels.at(index); }
    QString PanelText(int index) const { return Panel(index)->text(); }
    void SetPanelText(int index, const QString& text);

private:
    QLabel* NewPanel(Qt::Alignment alignment);
    std::vector<QLabel*> FPanels;
};
