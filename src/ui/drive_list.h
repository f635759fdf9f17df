#pragma once

#include <QComboBox>
#include <QString>

namespace tavenmori {

// The drive list: the mounted file systems that are ready, each item's data its root path.
class DriveList : public QComboBox {
    Q_OBJECT
  public:
    explicit DriveList(QWidget* parent = nullptr);

    // Lists the mounted, ready file systems again, keeping none of the earlier items.
    void listMountedVolumes();

    // Chooses, without a change signal, the drive that holds the path: the one with the longest root
    // that contains it. Returns false when none does.
    bool chooseDriveOf(const QString& path);

    QString rootPath() const;
};

}  // namespace tavenmori
