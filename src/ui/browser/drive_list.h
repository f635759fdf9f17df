#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

#include "ui/shared/latest_job.h"

namespace tavenmori {

// The drive list: the home folder, shown as 「ホーム」, then the mounted file systems that are ready; each
// item's data is its root path.
class DriveList : public QComboBox {
    Q_OBJECT
  public:
    explicit DriveList(QWidget* parent = nullptr);

    // Lists the home folder and the mounted, ready file systems again, off the window's thread (a file system
    // that does not answer would hold it), and emits volumesListed once the items have taken the place of the
    // earlier ones.
    void listMountedVolumes();

    // Chooses, without a change signal, the drive that holds the path: the one with the longest root
    // that contains it (a path in the home folder is in 「ホーム」). Returns false when none does.
    bool chooseDriveOf(const QString& path);

    QString rootPath() const;

  signals:
    void volumesListed();

  private:
    struct Volume {
        QString root;
        QString label;
        bool isHome;
    };

    LatestJob<QList<Volume>> volumes_;
};

}  // namespace tavenmori
