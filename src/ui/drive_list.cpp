/*
 * Fills a combo box with the mounted volumes that are valid and ready, each item holding its root
 * path as data, and picks the item whose root holds a given path, preferring the longest matching
 * root.
 */
#include "ui/drive_list.h"

#include <QSignalBlocker>
#include <QStorageInfo>

namespace tavenmori {

namespace {

// A slash is put before the prefix test so that root /mnt/usb does not claim /mnt/usbkey; a root
// that already ends in a slash, such as /, is used as it is.
bool contains(const QString& root, const QString& path) {
    if (path == root) {
        return true;
    }
    return path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

}  // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {}

void DriveList::listMountedVolumes() {
    // Clearing and refilling would otherwise emit index changes for items that are about to
    // vanish.
    const QSignalBlocker blocker(this);
    clear();
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) {
            continue;
        }
        const QString root = volume.rootPath();
        const QString label = volume.name();
        addItem(label.isEmpty() ? root : root + QStringLiteral(" [") + label + u']', root);
    }
}

bool DriveList::chooseDriveOf(const QString& path) {
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        // The longest root wins: with / and /home listed, /home/u picks /home.
        if (contains(root, path) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best < 0) {
        return false;
    }
    const QSignalBlocker blocker(this);
    setCurrentIndex(best);
    return true;
}

QString DriveList::rootPath() const {
    return currentData().toString();
}

}  // namespace tavenmori
