/*
 * Fills a combo box with the home folder and the mounted file systems that are ready, each item's
 * data being its root path, and picks the item that holds a given path. The volume scan runs
 * through a LatestJob off the window's thread. Its result replaces the items while signals are
 * blocked, so volumesListed is the only signal that reports the change.
 */
#include "ui/browser/drive_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>

#include "ui/browser/readable_directory.h"

namespace tavenmori {

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {}

void DriveList::listMountedVolumes() {
    volumes_.start(
        [] {
            QList<Volume> volumes;
            const QFileInfo home(QDir::homePath());
            // The home folder is added only when it is a directory and not the file system root.
            if (home.isDir() && !home.isRoot()) {
                volumes.append({home.absoluteFilePath(), QString(), true});
            }
            for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
                if (volume.isValid() && volume.isReady()) {
                    volumes.append({volume.rootPath(), volume.name(), false});
                }
            }
            return volumes;
        },
        [this](const QList<Volume>& volumes) {
            {
                const QSignalBlocker blocker(this);
                clear();
                for (const Volume& volume : volumes) {
                    if (volume.isHome) {
                        addItem(QStringLiteral("ホーム"), volume.root);
                        // The home item shows a fixed label, so its path goes in the tooltip.
                        setItemData(count() - 1, volume.root, Qt::ToolTipRole);
                    } else {
                        addItem(volume.label.isEmpty()
                                    ? volume.root
                                    : volume.root + QStringLiteral(" [") + volume.label + u']',
                                volume.root);
                    }
                }
            }
            emit volumesListed();
        });
}

bool DriveList::chooseDriveOf(const QString& path) {
    // The longest root that contains the path wins: with items / and /home/u, the path /home/u/t
    // picks /home/u.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        if (isWithin(root, path) && root.size() > bestLength) {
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
