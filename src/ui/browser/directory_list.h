#pragma once

#include <QList>
#include <QString>
#include <QTreeWidget>

#include "ui/browser/directory_entries.h"
#include "ui/browser/watched_listing.h"

namespace tavenmori {

// The directory list: the path from the drive's root down to the current directory, then the current
// directory's subdirectories (and links to directories, but to nothing else). Activating one (double-click or
// Enter) makes it the current directory. Directories are read off the window's thread.
class DirectoryList : public QTreeWidget {
    Q_OBJECT
  public:
    explicit DirectoryList(QWidget* parent = nullptr);

    // Asks for `path` below the drive root `root`; a later request supersedes this one. Once it is read,
    // the list shows it and emits pathChanged, the same directory again included, so that what follows
    // this list reads it afresh too. A directory that cannot be read changes nothing and emits
    // locationRefused. The shown directory is read again whenever it changes, and its subdirectories
    // follow it; when it is deleted, the list moves to its nearest parent that is still there.
    void setLocation(const QString& root, const QString& path);

    QString root() const { return root_; }
    QString path() const { return listing_.directory(); }

  signals:
    void pathChanged(const QString& path);
    void locationRefused(const QString& path);

  protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

  private:
    struct Location {
        QString top;
        QList<DirectoryEntry> subdirectories;
    };

    void show(const QString& directory, const Location& location, bool again);
    void showPath(const QString& top, const QString& directory);
    void showSubdirectories(const QString& directory, const QList<DirectoryEntry>& subdirectories);
    void enter(QTreeWidgetItem* item);
    void markCurrent();
    // The shown directory is gone: the list moves to its nearest parent that is still there.
    void leaveVanished(const QString& directory);

    WatchedListing<Location> listing_;
    LatestJob<QString> nearestParent_;
    QString root_;
    // The item of the current directory, the parent of its subdirectories.
    QTreeWidgetItem* current_ = nullptr;
};

}  // namespace tavenmori
