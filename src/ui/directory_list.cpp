/*
 * Builds the same kind of directory tree synchronously. setLocation checks and reads the directory
 * on the calling thread, then rebuilds every item from the top down to the directory and its
 * subdirectories. When the directory cannot be read, it returns false and changes nothing, and
 * enter answers that by putting the highlight back. Items carry their path under kPathRole, and
 * markCurrent finds the current one by comparing that path with path_.
 */
#include "ui/directory_list.h"

#include <QDir>
#include <QStorageInfo>
#include <QStyle>

#include "ui/readable_directory.h"

namespace tavenmori {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kIndentation = 8;

bool isBelow(const QString& root, const QString& path) {
    // The added separator keeps /home/ab from counting as below /home/a.
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

}  // namespace

DirectoryList::DirectoryList(QWidget* parent) : QTreeWidget(parent) {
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

bool DirectoryList::setLocation(const QString& root, const QString& path) {
    const QString directory = normalizedDirectory(path);
    // The check comes before the tree is touched, so a refusal leaves the tree as it was.
    if (!isReadableDirectory(directory)) {
        return false;
    }
    QString top = normalizedDirectory(root);
    if (!isBelow(top, directory)) {
        top = QStorageInfo(directory).rootPath();
    }
    // Sorted by name regardless of case, without . and ..; QDir::Dirs also lets some links
    // through, which the loop below filters.
    const QFileInfoList subdirectories =
        QDir(directory).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);

    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto* item = new QTreeWidgetItem(this, {top});
    item->setIcon(0, open);
    item->setData(0, kPathRole, top);
    QString walked = top;
    const QString below = QDir(top).relativeFilePath(directory);
    if (below != QStringLiteral(".")) {
        for (const QString& name : below.split(u'/', Qt::SkipEmptyParts)) {
            // The top may already end in a separator, as / does, so none is added then: / and a
            // give /a.
            walked = walked.endsWith(u'/') ? walked + name : walked + u'/' + name;
            item = new QTreeWidgetItem(item, {name});
            item->setIcon(0, open);
            item->setData(0, kPathRole, walked);
        }
    }
    for (const QFileInfo& subdirectory : subdirectories) {
        // QDir::Dirs lets through a link to anything that is neither a file nor a directory, such as a FIFO
        // or a device; isDir follows the link.
        if (!subdirectory.isDir()) {
            continue;
        }
        auto* child = new QTreeWidgetItem(item, {subdirectory.fileName()});
        child->setIcon(0, closed);
        // The stored path is normalized and absolute, the form that enter hands back to
        // setLocation.
        child->setData(0, kPathRole, normalizedDirectory(subdirectory.absoluteFilePath()));
    }
    expandAll();

    // root_ and path_ change only after the tree has been rebuilt.
    root_ = top;
    path_ = directory;
    markCurrent();
    emit pathChanged(path_);
    return true;
}

void DirectoryList::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {
    // Every level is always open: no branch indicators to click, the indentation alone shows the depth.
}

void DirectoryList::enter(QTreeWidgetItem* item) {
    if (!setLocation(root_, item->data(0, kPathRole).toString())) {
        // Activation may have moved the highlight, so it goes back to the current directory when
        // the move is refused.
        markCurrent();
    }
}

void DirectoryList::markCurrent() {
    // The first item in tree order whose stored path equals path_ is selected, which is the last
    // item of the path chain.
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        if ((*it)->data(0, kPathRole).toString() == path_) {
            setCurrentItem(*it);
            scrollToItem(*it);
            return;
        }
    }
}

}  // namespace tavenmori
