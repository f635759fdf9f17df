#pragma once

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
    int directoryColumn_;
};

}  // namespace tavenmori
