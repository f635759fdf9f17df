#pragma once

#include <QByteArray>
#include <QList>
#include <QListWidget>
#include <QString>

namespace tavenmori {

// The file list: the timetable files («*.TBL», any case) of one directory, sorted by name, with
// extended selection (click, Shift+click, Ctrl+click). Only names that lead to regular files are listed:
// not a directory, nor a link to a FIFO or a device. Each entry keeps its name's bytes, which need not be
// UTF-8; the list shows them decoded as the system does.
class FileList : public QListWidget {
    Q_OBJECT
  public:
    explicit FileList(QWidget* parent = nullptr);

    // Lists the directory. A directory that cannot be read changes nothing and gives false.
    bool setDirectory(const QString& path);

    QString directory() const { return directory_; }

    // The names of the selected files as the directory holds them, in list order.
    QList<QByteArray> selectedFileNames() const;

  private:
    QString directory_;
};

}  // namespace tavenmori
