/*
 * Keeps a tree of the directories from a top directory down to the current one, with the current
 * directory's subdirectories as the children of its item. setLocation gives the WatchedListing a
 * read that keeps only directories and picks the top directory. The listing then calls show, with
 * again false for a newly asked-for directory and true when the shown one changed on disk. A new
 * directory rebuilds the whole path, while a change only merges the subdirectories through
 * followListing, so the rows that stay keep their selection. current_ ties the steps together:
 * showPath sets it, showSubdirectories edits its children, and markCurrent selects it.
 */
#include "ui/browser/directory_list.h"

#include <QDir>
#include <QStorageInfo>
#include <QStyle>

#include "ui/browser/directory_text.h"
#include "ui/browser/readable_directory.h"

namespace tavenmori {

namespace {

// Every item keeps its full path under this role, and enter passes that path to setLocation.
constexpr int kPathRole = Qt::UserRole;
// Only subdirectory rows set this: the name's bytes as the directory holds them, which
// followListing compares with a fresh listing to tell which rows stay.
constexpr int kNameBytesRole = Qt::UserRole + 1;
constexpr int kIndentation = 8;

}  // namespace

DirectoryList::DirectoryList(QWidget* parent)
    : QTreeWidget(parent),
      listing_(
          this,
          [this](const QString& directory, const Location& location, bool again) {
              show(directory, location, again);
          },
          [this](const QString& directory, bool again) {
              // A new read of the directory already shown failed, so the list looks for the
              // nearest parent that can still be read rather than keep stale rows.
              if (again) {
                  leaveVanished(directory);
                  return;
              }
              // A first read failed and the tree is unchanged, so the highlight goes back to the
              // current directory's item before the refusal is reported.
              markCurrent();
              emit locationRefused(directory);
          }) {
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(kIndentation);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { enter(item); });
}

void DirectoryList::setLocation(const QString& root, const QString& path) {
    const QString directory = normalizedDirectory(path);
    const QString top = normalizedDirectory(root);
    // The read runs off the window's thread and captures top and directory by value, so it never
    // touches this.
    listing_.list(directory, [top, directory]() -> std::optional<Location> {
        std::optional<QList<DirectoryEntry>> subdirectories = readDirectoryEntries(
            directory, [](const QString&, EntryKind kind) { return kind == EntryKind::Directory; });
        if (!subdirectories) {
            return std::nullopt;
        }
        // The requested root is kept only when the directory lies within it; otherwise the top
        // becomes the mount point QStorageInfo reports for the directory.
        return Location{isWithin(top, directory) ? top : QStorageInfo(directory).rootPath(),
                        std::move(*subdirectories)};
    });
}

void DirectoryList::show(const QString& directory, const Location& location, bool again) {
    // A new read of the same directory keeps the path items and emits nothing, since the current
    // directory did not change.
    if (again) {
        showSubdirectories(directory, location.subdirectories);
        return;
    }
    // showPath leaves current_ new and childless, so followListing inserts every subdirectory
    // under it.
    showPath(location.top, directory);
    showSubdirectories(directory, location.subdirectories);
    expandAll();
    // root_ changes only once a read has succeeded.
    root_ = location.top;
    markCurrent();
    emit pathChanged(directory);
}

void DirectoryList::showPath(const QString& top, const QString& directory) {
    // clear deletes every item, which is why current_ is set again at the end before anything
    // reads it.
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    auto* item = new QTreeWidgetItem(this, {top});
    item->setIcon(0, open);
    item->setData(0, kPathRole, top);
    QString walked = top;
    // With top /mnt and directory /mnt/a/b, below is a/b, which gives items a (/mnt/a) and b
    // (/mnt/a/b); when the directory is the top, relativeFilePath gives "." and the top item alone
    // is shown.
    const QString below = QDir(top).relativeFilePath(directory);
    if (below != QStringLiteral(".")) {
        for (const QString& name : below.split(u'/', Qt::SkipEmptyParts)) {
            walked = directoryText(walked) + name;
            item = new QTreeWidgetItem(item, {name});
            item->setIcon(0, open);
            item->setData(0, kPathRole, walked);
        }
    }
    current_ = item;
}

void DirectoryList::showSubdirectories(const QString& directory,
                                       const QList<DirectoryEntry>& subdirectories) {
    // The current rows as entries, in row order, which is list order because rows only ever come
    // from followListing.
    QList<DirectoryEntry> shown;
    for (int child = 0; child < current_->childCount(); ++child) {
        const QTreeWidgetItem* item = current_->child(child);
        shown.append({item->data(0, kNameBytesRole).toByteArray(), item->text(0)});
    }
    // Made only when a row comes: the style draws it anew each time, and a folder whose files come and go
    // is listed again many times a second with the same subdirectories.
    QIcon closed;
    followListing(
        shown, subdirectories, [this](int row) { delete current_->takeChild(row); },
        [&](int row, const DirectoryEntry& entry) {
            if (closed.isNull()) {
                closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
            }
            auto* item = new QTreeWidgetItem({entry.shown});
            item->setIcon(0, closed);
            // The path is built from the decoded shown text, not from the name's bytes.
            item->setData(0, kPathRole, directoryText(directory) + entry.shown);
            item->setData(0, kNameBytesRole, entry.name);
            current_->insertChild(row, item);
        });
}

void DirectoryList::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {
    // Every level is always open: no branch indicators to click, the indentation alone shows the depth.
}

void DirectoryList::enter(QTreeWidgetItem* item) {
    // Any row can be activated, the path items above included, and the root stays the same, so
    // climbing keeps the drive.
    setLocation(root_, item->data(0, kPathRole).toString());
}

void DirectoryList::leaveVanished(const QString& directory) {
    nearestParent_.start(
        [directory] {
            // Walks upward off the window's thread, because each step checks the disk, and stops
            // at a readable directory or the file system root: /a/b/c with only /a left gives
            // /a/b, then /a.
            QString parent = directory;
            while (!isReadableDirectory(parent) && parent != QDir::rootPath()) {
                parent = normalizedDirectory(parent + QStringLiteral("/.."));
            }
            return parent;
        },
        [this, directory](const QString& parent) {
            // Another directory was asked for meanwhile.
            if (path() == directory && parent != directory) {
                // When the directory became readable again, the walk returns it unchanged and the
                // list does not move.
                setLocation(root_, parent);
            }
        });
}

void DirectoryList::markCurrent() {
    // current_ is null until something has been shown, so a refusal before then selects nothing.
    if (current_ != nullptr) {
        setCurrentItem(current_);
        scrollToItem(current_);
    }
}

}  // namespace tavenmori
