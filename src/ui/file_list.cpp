#include "ui/file_list.h"

#include <QDir>

#include "ui/readable_directory.h"

namespace tavenmori {

namespace {

const QStringList kTimetablePattern = {QStringLiteral("*.TBL")};

}  // namespace

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

bool FileList::setDirectory(const QString& path) {
    const QString directory = normalizedDirectory(path);
    if (!isReadableDirectory(directory)) {
        return false;
    }
    // Name filters match without regard to case unless QDir::CaseSensitive is given.
    const QStringList names =
        QDir(directory).entryList(kTimetablePattern, QDir::Files, QDir::Name | QDir::IgnoreCase);
    clear();
    addItems(names);
    directory_ = directory;
    return true;
}

QStringList FileList::selectedFileNames() const {
    QStringList names;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->isSelected()) {
            names.append(item(row)->text());
        }
    }
    return names;
}

}  // namespace tavenmori
