/*
 * When more than one row of the same column shows the same name and the folder column is hidden,
 * the view draws the row's folder name after its file name. The count of rows per name comes from
 * scanning the model once. Model signals then keep it current: inserted rows add to it and rows
 * about to be removed subtract from it. A reset, a layout change or an edit of display text marks
 * the counts stale, so the next paint scans the model again.
 */
#include "ui/transfer_list/shared_name_delegate.h"

#include <QDir>
#include <QTreeView>

namespace tavenmori {

namespace {

// The last folder of a directory text, which ends in the separator; the root has none.
QString folderName(const QString& directoryText) {
    const QString name = QDir(directoryText).dirName();
    return name.isEmpty() ? directoryText : name;
}

}  // namespace

SharedNameDelegate::SharedNameDelegate(int directoryColumn, QObject* parent)
    : QStyledItemDelegate(parent), directoryColumn_(directoryColumn) {}

void SharedNameDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // A list wide enough to show the folder column tells the rows apart by it.
    const auto* view = qobject_cast<const QTreeView*>(option->widget);
    if (view != nullptr && !view->isColumnHidden(directoryColumn_)) {
        return;
    }
    // A name shown by one row only gets nothing appended.
    if (rowsNamed(index) > 1) {
        const QString directory = index.siblingAtColumn(directoryColumn_).data().toString();
        option->text = QStringLiteral("%1 — %2").arg(option->text, folderName(directory));
    }
}

int SharedNameDelegate::rowsNamed(const QModelIndex& index) const {
    const QAbstractItemModel* model = index.model();
    // A different model, or one that has been destroyed (the QPointer then reads null), drops the
    // old connections and forces a recount.
    if (model != countedModel_) {
        followModel(model);
    }
    // Counts are kept for one column at a time, so painting column 0 and then column 1 rescans the
    // model each time.
    if (countsStale_ || countedColumn_ != index.column()) {
        rowsNamed_.clear();
        const QModelIndex parent = index.parent();
        const int rows = model->rowCount(parent);
        rowsNamed_.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            ++rowsNamed_[model->index(row, index.column(), parent).data().toString()];
        }
        countedColumn_ = index.column();
        countsStale_ = false;
    }
    // A name missing from the hash counts as 0.
    return rowsNamed_.value(index.data().toString());
}

void SharedNameDelegate::followModel(const QAbstractItemModel* model) const {
    for (const QMetaObject::Connection& connection : std::as_const(modelChanges_)) {
        disconnect(connection);
    }
    modelChanges_.clear();
    countedModel_ = model;
    countsStale_ = true;
    const auto stale = [this] { countsStale_ = true; };
    // Rows that come and go change the counts of their names alone: counting all 10,000 names again at
    // the next paint took a frame's time.
    const auto count = [this, model](const QModelIndex& parent, int first, int last, int step) {
        // Rows under a parent are not counted. Once the counts are stale a full rescan will follow
        // anyway, so changes to single rows are not applied.
        if (countsStale_ || parent.isValid()) {
            countsStale_ = true;
            return;
        }
        for (int row = first; row <= last; ++row) {
            const QString name = model->index(row, countedColumn_, parent).data().toString();
            // The count is lowered on rowsAboutToBeRemoved, while the row's name can still be
            // read, and any entry that drops to zero is erased.
            if ((rowsNamed_[name] += step) <= 0) {
                rowsNamed_.remove(name);
            }
        }
    };
    modelChanges_ = {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [count](const QModelIndex& parent, int first, int last) { count(parent, first, last, 1); }),
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [count](const QModelIndex& parent, int first, int last) { count(parent, first, last, -1); }),
        connect(model, &QAbstractItemModel::modelReset, this, stale),
        connect(model, &QAbstractItemModel::layoutChanged, this, stale),
        // Marks and tooltips change no name.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                    // An empty roles list means any role, the display text included, may have
                    // changed.
                    if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole)) {
                        countsStale_ = true;
                    }
                }),
    };
}

}  // namespace tavenmori
