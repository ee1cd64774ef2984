#pragma once
// A list whose items carry a check box with three states (unchecked, grayed, checked).
// Only the operator toggles a box: a click on it selects the item first (Click) and then
// toggles it (ClickCheck); the space bar toggles the selected item. Setting states or the
// selected item from code raises nothing.
#include <QListWidget>

class TCheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TCheckListBox(QWidget* parent = nullptr);

    void Clear();
    void AddItem(const QString& text, Qt::CheckState state = Qt::Unchecked);
    int Count() const { return count(); }

    Qt::CheckState State(int index) const;
    void SetState(int index, Qt::CheckState state);
    bool Checked(int index) const { return State(index) == Qt::Checked; }

    // The selected item; -1 for none.
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);

    // What a click on the box of an item does.
    void ClickBox(int index);
    // Where the box of an item is drawn, in viewport coordinates.
    QRect BoxRect(int index) const;

signals:
    void Click();
    void ClickCheck();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Toggle(int index);
    bool FByCode = false;
};
