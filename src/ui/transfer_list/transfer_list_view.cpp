#include "ui/transfer_list/transfer_list_view.h"

#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

#include "ui/browser/directory_entries.h"
#include "ui/browser/directory_text.h"

namespace tavenmori {

namespace {

// Rows dragged within a view: the view's address, then the rows' numbers.
constexpr char kRowsFormat[] = "application/x-tavenmori-transfer-rows";
constexpr int kNoteMilliseconds = 8000;

bool hasLocalFiles(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QString reasonText(DropRefusal reason) {
    switch (reason) {
        case DropRefusal::Folder:
            return QStringLiteral("フォルダーは追加できません");
        case DropRefusal::NotTimetable:
            return QStringLiteral("*.TBL ではありません");
        case DropRefusal::NotRegularFile:
            return QStringLiteral("通常のファイルではありません");
        case DropRefusal::AlreadyListed:
            return QStringLiteral("すでに一覧にあります");
    }
    return {};
}

// The path's bytes as the URL carries them: a name that is not UTF-8 stays percent-encoded in the URL, and
// decoding it to text would name another file.
QByteArray localPathBytes(const QUrl& url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

std::variant<DroppedFile, RefusedDrop> checkDropped(const QUrl& url) {
    QByteArray path = localPathBytes(url);
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    // Both follow links, as the file list does.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path.toStdString(), error);
    const EntryKind kind = std::filesystem::is_directory(status)                ? EntryKind::Directory
                           : !error && std::filesystem::is_regular_file(status) ? EntryKind::RegularFile
                                                                                : EntryKind::Other;
    if (const std::optional<NotTimetableFile> why = whyNotTimetableFile(QFile::decodeName(name), kind)) {
        switch (*why) {
            case NotTimetableFile::Folder:
                return RefusedDrop{name, DropRefusal::Folder};
            case NotTimetableFile::OtherName:
                return RefusedDrop{name, DropRefusal::NotTimetable};
            case NotTimetableFile::NotRegularFile:
                return RefusedDrop{name, DropRefusal::NotRegularFile};
        }
    }
    return DroppedFile{directoryText(QFile::decodeName(path.left(std::max<qsizetype>(slash, 1)))), name};
}

}  // namespace

TransferListView::TransferListView(QWidget* parent) : QTreeWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(true);
}

void TransferListView::revealRow(std::size_t row) {
    if (row >= static_cast<std::size_t>(topLevelItemCount())) {
        return;
    }
    QTreeWidgetItem* item = topLevelItem(static_cast<int>(row));
    clearSelection();
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}

void TransferListView::showRefusals(const QList<RefusedDrop>& refused, const QPoint& at) {
    if (refused.isEmpty()) {
        return;
    }
    QStringList lines;
    for (const RefusedDrop& drop : refused) {
        lines.append(QStringLiteral("%1: %2").arg(QFile::decodeName(drop.name), reasonText(drop.reason)));
    }
    QToolTip::showText(viewport()->mapToGlobal(at), lines.join(u'\n'), viewport(), {}, kNoteMilliseconds);
}

QStringList TransferListView::mimeTypes() const {
    // The drop line is drawn only for a drag of a type the list takes.
    return QTreeWidget::mimeTypes() << QString::fromLatin1(kRowsFormat);
}

QMimeData* TransferListView::mimeData(const QList<QTreeWidgetItem*>& items) const {
    // Only the rows' numbers: QTreeWidget's own data would encode every dragged row's mark as an image.
    auto* data = new QMimeData;
    QList<int> rows;
    for (QTreeWidgetItem* item : items) {
        rows.append(indexOfTopLevelItem(item));
    }
    std::sort(rows.begin(), rows.end());
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    stream << quintptr(this) << rows;
    data->setData(QString::fromLatin1(kRowsFormat), encoded);
    return data;
}

void TransferListView::startDrag(Qt::DropActions /*supportedActions*/) {
    const QList<QTreeWidgetItem*> items = selectedItems();
    if (items.isEmpty()) {
        return;
    }
    // The drop moves the rows itself; the base class would remove them again after a move.
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData(items));
    drag->exec(Qt::MoveAction);
}

bool TransferListView::isOwnDrag(const QMimeData& data) const {
    QDataStream stream(data.data(QString::fromLatin1(kRowsFormat)));
    quintptr view = 0;
    stream >> view;
    return stream.status() == QDataStream::Ok && view == quintptr(this);
}

QList<int> TransferListView::draggedRows(const QMimeData& data) const {
    QDataStream stream(data.data(QString::fromLatin1(kRowsFormat)));
    quintptr view = 0;
    QList<int> rows;
    stream >> view >> rows;
    const int count = topLevelItemCount();
    rows.removeIf([count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TransferListView::takeDrag(QDragMoveEvent& event) const {
    if (isOwnDrag(*event.mimeData())) {
        event.setDropAction(Qt::MoveAction);
        event.accept();
    } else if (hasLocalFiles(*event.mimeData())) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.ignore();
    }
}

void TransferListView::dragEnterEvent(QDragEnterEvent* event) {
    if (isOwnDrag(*event->mimeData())) {
        QTreeWidget::dragEnterEvent(event);
    }
    takeDrag(*event);
}

void TransferListView::dragMoveEvent(QDragMoveEvent* event) {
    if (isOwnDrag(*event->mimeData())) {
        // Draws the line where the rows would go.
        QTreeWidget::dragMoveEvent(event);
    }
    takeDrag(*event);
}

void TransferListView::dropEvent(QDropEvent* event) {
    const QMimeData& data = *event->mimeData();
    const QPoint at = event->position().toPoint();
    if (isOwnDrag(data)) {
        moveRows(draggedRows(data), rowBefore(at));
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else if (hasLocalFiles(data)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        offerFiles(data.urls(), at);
    } else {
        event->ignore();
    }
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

void TransferListView::offerFiles(const QList<QUrl>& urls, const QPoint& at) {
    // Each is a stat, which can wait on a slow disk: off the window's thread, and offered in the order the
    // files were dropped.
    DropCheck& drop = dropChecks_.emplace_back();
    drop.at = at;
    drop.job.start(
        [urls] {
            CheckedDrop checked;
            for (const QUrl& url : urls) {
                if (!url.isLocalFile()) {
                    continue;
                }
                const std::variant<DroppedFile, RefusedDrop> file = checkDropped(url);
                if (const auto* accepted = std::get_if<DroppedFile>(&file)) {
                    checked.files.append(*accepted);
                } else {
                    checked.refused.append(std::get<RefusedDrop>(file));
                }
            }
            return checked;
        },
        [this, &drop](const CheckedDrop& checked) {
            drop.checked = checked;
            // Not from within the check's own hand-over, which ends it.
            QMetaObject::invokeMethod(this, &TransferListView::offerCheckedDrops, Qt::QueuedConnection);
        },
        [this, &drop, urls](const QString&) {
            CheckedDrop unchecked;
            for (const QUrl& url : urls) {
                unchecked.refused.append({localPathBytes(url), DropRefusal::NotRegularFile});
            }
            drop.checked = unchecked;
            QMetaObject::invokeMethod(this, &TransferListView::offerCheckedDrops, Qt::QueuedConnection);
        });
}

void TransferListView::offerCheckedDrops() {
    while (!dropChecks_.empty() && dropChecks_.front().checked) {
        const CheckedDrop checked = std::move(*dropChecks_.front().checked);
        const QPoint at = dropChecks_.front().at;
        dropChecks_.pop_front();
        emit filesDropped(checked.files, checked.refused, at);
    }
}

int TransferListView::rowBefore(const QPoint& at) const {
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) {
        return topLevelItemCount();
    }
    return at.y() < visualRect(index).center().y() ? index.row() : index.row() + 1;
}

void TransferListView::moveRows(const QList<int>& rows, int before) {
    if (rows.isEmpty()) {
        return;
    }
    const QList<QTreeWidgetItem*> moved = relocateRows(rows, before);
    // The moved rows now stand together.
    selectionModel()->select(QItemSelection(indexFromItem(moved.first()), indexFromItem(moved.last())),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setCurrentItem(moved.first(), 0, QItemSelectionModel::NoUpdate);
}

QList<QTreeWidgetItem*> TransferListView::relocateRows(const QList<int>& rows, int before) {
    // Only the moved rows are taken out and put back: taking out every row would make the views forget and
    // lay out the whole list again.
    QList<QTreeWidgetItem*> moved;
    moved.reserve(rows.size());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        moved.prepend(takeTopLevelItem(*row));
        if (*row < before) {
            --before;
        }
    }
    insertTopLevelItems(before, moved);
    return moved;
}

QList<std::pair<int, int>> TransferListView::selectedRuns() const {
    QList<int> selected;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        selected.append(index.row());
    }
    std::sort(selected.begin(), selected.end());
    QList<std::pair<int, int>> runs;
    for (int row : selected) {
        if (!runs.isEmpty() && runs.last().second == row) {
            ++runs.last().second;
        } else {
            runs.append({row, row + 1});
        }
    }
    return runs;
}

bool TransferListView::canMoveSelectedRows(int step) const {
    const QList<std::pair<int, int>> runs = selectedRuns();
    if (runs.isEmpty()) {
        return false;
    }
    // Only the run at the end the rows move towards can be stuck there.
    return runs.size() > 1 || (step < 0 ? runs.first().first > 0 : runs.last().second < topLevelItemCount());
}

void TransferListView::moveSelectedRows(int step) {
    if (step == 0 || !canMoveSelectedRows(step)) {
        return;
    }
    // The row beside each run changes sides with it: one row taken out and put back per run, and the
    // selected rows, never taken out, keep their selection. The current row may be such a neighbour.
    QTreeWidgetItem* const current = currentItem();
    for (const auto& [first, end] : selectedRuns()) {
        if (step < 0 && first > 0) {
            relocateRows({first - 1}, end);
        } else if (step > 0 && end < topLevelItemCount()) {
            relocateRows({end}, first);
        }
    }
    if (current != nullptr) {
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
        scrollToItem(current);
    }
}

void TransferListView::keepRoomBelowRows(int height) {
    roomBelowRows_ = std::max(0, height);
    updateGeometries();
}

QRect TransferListView::roomBelowRows() const {
    const QRect rows = viewport()->geometry();
    return {rows.left(), rows.bottom() + 1, rows.width(), viewportMargins().bottom()};
}

void TransferListView::updateGeometries() {
    // The tree view sets its margins for the header alone. Setting ours resizes the viewport, which lays
    // the view out again from within: the view then measures its scroll range with the strip kept.
    QTreeWidget::updateGeometries();
    const QMargins margins = viewportMargins();
    if (margins.bottom() != roomBelowRows_) {
        setViewportMargins(margins.left(), margins.top(), margins.right(), roomBelowRows_);
    }
}

}  // namespace tavenmori
