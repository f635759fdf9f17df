#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTreeWidget>
#include <cstddef>
#include <list>
#include <optional>
#include <utility>

#include "ui/shared/latest_job.h"

class QMimeData;
class QUrl;

namespace tavenmori {

// A file dropped from outside: the directory text of its row and its name's bytes.
struct DroppedFile {
    QString directory;
    QByteArray name;
};

enum class DropRefusal { Folder, NotTimetable, NotRegularFile, AlreadyListed };

struct RefusedDrop {
    QByteArray name;
    DropRefusal reason;
};

struct CheckedDrop {
    QList<DroppedFile> files;
    QList<RefusedDrop> refused;
};

// The transfer list's view. Its rows can be dragged to another place in it, and files dropped from a file
// manager are offered with filesDropped: the timetable files that are regular files (through links), in
// drop order, and the others with the reason they are refused. It reads no file: a drop is checked by
// stat only, off the window's thread.
class TransferListView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TransferListView(QWidget* parent = nullptr);

    // Selects the row, alone, and scrolls it into view: the one a transfer stopped at.
    void revealRow(std::size_t row);

    // Checks local files as a drop at `at` in the viewport is checked, and offers them with filesDropped.
    void offerFiles(const QList<QUrl>& urls, const QPoint& at);

    // Tells the user, near `at` in the viewport, which dropped files were not added and why.
    void showRefusals(const QList<RefusedDrop>& refused, const QPoint& at);

    // Moves each run of selected rows one row up (`step` -1) or down (+1), past the row beside it; a run at
    // the top or bottom stays where it is. The selection and the current row go with the rows.
    void moveSelectedRows(int step);
    // Whether moveSelectedRows(step) would move any row.
    bool canMoveSelectedRows(int step) const;

    // Keeps a strip of `height` pixels below the rows, inside the list's frame, which no row scrolls into.
    void keepRoomBelowRows(int height);
    // That strip, in the list's coordinates.
    QRect roomBelowRows() const;

  signals:
    void filesDropped(const QList<DroppedFile>& files, const QList<RefusedDrop>& refused, const QPoint& at);

  protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void updateGeometries() override;

  private:
    // Own rows are moved, local files copied in, anything else refused.
    void takeDrag(QDragMoveEvent& event) const;
    bool isOwnDrag(const QMimeData& data) const;
    // The rows a drag from this view carries, in display order.
    QList<int> draggedRows(const QMimeData& data) const;
    // The row before which a drop at `at` in the viewport puts the dragged rows.
    int rowBefore(const QPoint& at) const;
    void moveRows(const QList<int>& rows, int before);
    // Takes `rows` (in display order) out and puts them back together before the row that was `before`;
    // the rows taken out, in order. Neither selects nor deselects.
    QList<QTreeWidgetItem*> relocateRows(const QList<int>& rows, int before);
    // The selected rows in runs of neighbours, top to bottom: the first row and the row after the last.
    QList<std::pair<int, int>> selectedRuns() const;
    // Offers the drops whose checks have ended, in drop order.
    void offerCheckedDrops();

    struct DropCheck {
        LatestJob<CheckedDrop> job;
        QPoint at;
        std::optional<CheckedDrop> checked;
    };
    // In drop order. A check stuck in a system call holds back the drops after it, never the window.
    std::list<DropCheck> dropChecks_;
    int roomBelowRows_ = 0;
};

}  // namespace tavenmori
