#pragma once

#include <QString>
#include <QTreeWidget>

namespace tavenmori {

// The directory list: the path from the drive's root down to the current directory, then the current
// directory's subdirectories (and links to directories, but to nothing else). Activating one (double-click or
// Enter) makes it the current directory.
class DirectoryList : public QTreeWidget {
    Q_OBJECT
  public:
    explicit DirectoryList(QWidget* parent = nullptr);

    // Shows `path` below the drive root `root`. A directory that cannot be read changes nothing and
    // gives false. Emits pathChanged after every listing, the same directory again included, so that
    // what follows this list reads it afresh too.
    bool setLocation(const QString& root, const QString& path);

    QString root() const { return root_; }
    QString path() const { return path_; }

  signals:
    void pathChanged(const QString& path);

  protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

  private:
    void enter(QTreeWidgetItem* item);
    void markCurrent();

    QString root_;
    QString path_;
};

}  // namespace tavenmori
