#include "ui/browser/file_list.h"

#include <QItemSelectionModel>
#include <algorithm>

#include "ui/browser/readable_directory.h"

namespace tavenmori {

namespace {

constexpr int kNameBytesRole = Qt::UserRole;

}  // namespace

FileList::FileList(QWidget* parent)
    : QListWidget(parent),
      listing_(
          this,
          [this](const QString& directory, const QList<DirectoryEntry>& files, bool again) {
              show(directory, files, again);
          },
          [this](const QString& directory, bool again) {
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
    QList<DirectoryEntry> shown;
    if (again) {
        for (int row = 0; row < count(); ++row) {
            shown.append({item(row)->data(kNameBytesRole).toByteArray(), item(row)->text()});
        }
    } else {
        clear();
    }
    followListing(
        shown, files, [this](int row) { delete takeItem(row); },
        [this](int row, const DirectoryEntry& file) {
            auto* item = new QListWidgetItem(file.shown);
            item->setData(kNameBytesRole, file.name);
            insertItem(row, item);
        });
    if (!again) {
        emit directoryListed(directory);
    }
}

QList<QByteArray> FileList::selectedFileNames() const {
    // From the selection's ranges, not by asking each of thousands of items whether it is selected.
    QList<int> rows;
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
        names.append(item(row)->data(kNameBytesRole).toByteArray());
    }
    return names;
}

}  // namespace tavenmori
