#include "ui/transfer_list/shared_name_delegate.h"

#include <QDir>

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
    const QAbstractItemModel* model = index.model();
    const QModelIndexList sharing =
        model->match(model->index(0, index.column(), index.parent()), Qt::DisplayRole, index.data(), 2,
                     Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (sharing.size() > 1) {
        const QString directory = index.siblingAtColumn(directoryColumn_).data().toString();
        option->text = QStringLiteral("%1 — %2").arg(option->text, folderName(directory));
    }
}

}  // namespace tavenmori
