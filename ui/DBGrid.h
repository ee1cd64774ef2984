#pragma once
// A grid over a TDataSetModel that behaves as the windows expect of a data grid: the
// grid's current row is the dataset's current row, both ways; a row's changes are posted
// when the current row changes (a failed post keeps the grid on that row and shows the
// error), Escape cancels the row (and, with nothing to cancel, reaches the window, which
// closes), Insert adds a row before the current one, Down on the last row appends one (also
// from a cell being edited), Ctrl+Delete deletes after confirmation. Typing into an empty
// grid starts its first row; a new row starts in the first column. An editable grid also
// offers Add and Delete in a context menu and as buttons below itself. Tab moves through
// the cells and leaves the grid after the last one; Ctrl+Tab and Ctrl+Shift+Tab leave it at
// once. A cell whose text does not fit shows it whole as a tooltip. A read-only model takes
// none of the editing keys.
#include <QTableView>

#include <functional>

class TDataSetModel;
class QPushButton;

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    void SetDataSetModel(TDataSetModel* model);
    TDataSetModel* DataSetModel() const { return FModel; }
    // Posts the row in edit as leaving it does; on an error shows it, keeps the row in
    // edit and returns false.
    bool LeaveRow();

    // What Insert / Add and Ctrl+Delete / Delete do; errors are shown.
    void AddRow();
    void DeleteCurrentRow();
    // Closes a cell's editor, keeping what was typed.
    void CommitEditor();
    // The Add and Delete buttons below an editable grid (empty for a read-only one).
    QPushButton* AddButton() const { return FAddButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void CancelOnEscape(QKeyEvent* event);
    bool TabAtEdge(const QKeyEvent* event, const QModelIndex& current, int rows) const;
    bool StartsFirstRow(const QKeyEvent* event, int rows) const;
    void Run(const std::function<void()>& action);
    void InsertAt(int row);
    void LeaveGrid(bool forward);
    void AddButtons();
    // Puts the grid on the dataset's current row.
    void FollowDataSet();
    TDataSetModel* FModel = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    bool FRestoring = false;
};
