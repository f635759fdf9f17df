#pragma once

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QStyledItemDelegate>

namespace tavenmori {

// Draws a transfer-list row whose file name another row shares with its folder after the name, as in
// «WEEKDAY.TBL — north». The row's data stays as it is: only what the view draws changes.
class SharedNameDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // `directoryColumn`: the column that holds each row's directory text.
    SharedNameDelegate(int directoryColumn, QObject* parent);

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    // How many rows of `column` show each name: counted once, then followed as rows come and go, and
    // counted again after names change. A search of the whole list for each painted cell would make every
    // paint cost the length of the list.
    int rowsNamed(const QModelIndex& index) const;
    void followModel(const QAbstractItemModel* model) const;

    int directoryColumn_;
    mutable QPointer<const QAbstractItemModel> countedModel_;
    mutable QList<QMetaObject::Connection> modelChanges_;
    mutable int countedColumn_ = -1;
    mutable bool countsStale_ = true;
    mutable QHash<QString, int> rowsNamed_;
};

}  // namespace tavenmori
