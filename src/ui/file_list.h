#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace tavenmori {

// The file list: the timetable files («*.TBL», any case) of one directory, sorted by name, with
// extended selection (click, Shift+click, Ctrl+click).
class FileList : public QListWidget {
    Q_OBJECT
  public:
    explicit FileList(QWidget* parent = nullptr);

    // Lists the directory. A directory that cannot be read changes nothing and gives false.
    bool setDirectory(const QString& path);

    QString directory() const { return directory_; }

    // The names of the selected files, in list order.
    QStringList selectedFileNames() const;

  private:
    QString directory_;
};

}  // namespace tavenmori
