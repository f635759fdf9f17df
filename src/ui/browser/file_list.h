#pragma once

#include <QByteArray>
#include <QList>
#include <QListWidget>
#include <QString>

#include "ui/browser/directory_entries.h"
#include "ui/browser/watched_listing.h"

namespace tavenmori {

// The file list: the timetable files («*.TBL», any case) of one directory, sorted by name, with
// extended selection (click, Shift+click, Ctrl+click). Only names that lead to regular files are listed:
// not a directory, nor a link to a FIFO or a device. Each entry keeps its name's bytes, which need not be
// UTF-8; the list shows them decoded as the system does. Directories are read off the window's thread.
class FileList : public QListWidget {
    Q_OBJECT
  public:
    explicit FileList(QWidget* parent = nullptr);

    // Asks for the directory's files; a later request supersedes this one. Once they are read, the list
    // shows them in place of the earlier ones and emits directoryListed. A directory that cannot be read
    // changes nothing, and when it is another than the one shown, directoryRefused tells so. The shown
    // directory is read again whenever it changes: files that appear are added, those that vanish go, and the
    // others stay selected or not.
    void setDirectory(const QString& path);

    // The directory whose files are shown.
    QString directory() const { return listing_.directory(); }

    // The names of the selected files as the directory holds them, in list order.
    QList<QByteArray> selectedFileNames() const;

  signals:
    void directoryListed(const QString& path);
    void directoryRefused(const QString& path);

  private:
    void show(const QString& directory, const QList<DirectoryEntry>& files, bool again);

    WatchedListing<QList<DirectoryEntry>> listing_;
    // Row by row, the entry each item shows: its name's bytes read without asking the item.
    QList<DirectoryEntry> entries_;
};

}  // namespace tavenmori
