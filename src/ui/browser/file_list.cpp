/*
 * Lists the timetable files of one directory through a WatchedListing whose read keeps only the
 * names that whyNotTimetableFile accepts. The listing calls show: a new directory clears the rows
 * and entries_ first, while a new read of the same directory merges in place with followListing.
 * entries_ therefore stays row for row beside the items, and the selection survives the change.
 */
#include "ui/browser/file_list.h"

#include <QItemSelectionModel>
#include <algorithm>

#include "ui/browser/readable_directory.h"

namespace tavenmori {

FileList::FileList(QWidget* parent)
    : QListWidget(parent),
      listing_(
          this,
          [this](const QString& directory, const QList<DirectoryEntry>& files, bool again) {
              show(directory, files, again);
          },
          [this](const QString& directory, bool again) {
              // A failed new read, or the refusal of the directory already shown, is not reported.
              if (!again && directory != this->directory()) {
                  emit directoryRefused(directory);
              }
          }) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

void FileList::setDirectory(const QString& path) {
    const QString directory = normalizedDirectory(path);
    listing_.list(directory, [directory] {
        return readDirectoryEntries(directory, [](const QString& shown, EntryKind kind) {
            return !whyNotTimetableFile(shown, kind);
        });
    });
}

void FileList::show(const QString& directory, const QList<DirectoryEntry>& files, bool again) {
    if (!again) {
        clear();
        entries_.clear();
    }
    // A copy is taken because the two callbacks edit entries_ while followListing walks its first
    // list.
    const QList<DirectoryEntry> shown = entries_;
    followListing(
        shown, files,
        [this](int row) {
            delete takeItem(row);
            entries_.removeAt(row);
        },
        [this](int row, const DirectoryEntry& file) {
            insertItem(row, new QListWidgetItem(file.shown));
            entries_.insert(row, file);
        });
    if (!again) {
        emit directoryListed(directory);
    }
}

QList<QByteArray> FileList::selectedFileNames() const {
    // From the selection's ranges, not by asking each of thousands of items whether it is selected.
    QList<int> rows;
    // Sorting and dropping duplicates give list order and count each row once: the ranges 4–5 and
    // 2–4 give 2, 3, 4, 5.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.append(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QByteArray> names;
    names.reserve(rows.size());
    for (int row : std::as_const(rows)) {
        // The row is valid here because entries_ holds one entry for each item, in the same order.
        names.append(entries_.at(row).name);
    }
    return names;
}

}  // namespace tavenmori
