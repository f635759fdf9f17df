#include "ui/browser/directory_entries.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "conversion/timetable_reader.h"
#include "ui/browser/readable_directory.h"

namespace tavenmori {

std::optional<NotTimetableFile> whyNotTimetableFile(const QString& name, EntryKind kind) {
    if (kind == EntryKind::Directory) {
        return NotTimetableFile::Folder;
    }
    if (!hasTimetableFileName(name.toStdString())) {
        return NotTimetableFile::OtherName;
    }
    if (kind != EntryKind::RegularFile) {
        return NotTimetableFile::NotRegularFile;
    }
    return std::nullopt;
}

bool isListedBefore(const DirectoryEntry& a, const DirectoryEntry& b) {
    const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a.name < b.name;
}

std::optional<QList<DirectoryEntry>> readDirectoryEntries(const QString& directory,
                                                          bool (*wanted)(const QString& shown,
                                                                         EntryKind kind)) {
    if (!isReadableDirectory(directory)) {
        return std::nullopt;
    }
    // The names as bytes: Qt's own listing decodes them, and a name that is not UTF-8 would come back as
    // another file's.
    std::error_code error;
    QList<DirectoryEntry> entries;
    for (std::filesystem::directory_iterator entry(QFile::encodeName(directory).toStdString(), error), end;
         !error && entry != end; entry.increment(error)) {
        const QByteArray name = QByteArray::fromStdString(entry->path().filename().native());
        if (name.startsWith('.')) {
            continue;
        }
        const QString shown = QFile::decodeName(name);
        // Both follow links, so a link to a FIFO or a device, or one that leads nowhere, is neither; both
        // use the type the listing gave, and look at the disk only for a link.
        std::error_code unknownType;
        const EntryKind kind = entry->is_directory(unknownType)      ? EntryKind::Directory
                               : entry->is_regular_file(unknownType) ? EntryKind::RegularFile
                                                                     : EntryKind::Other;
        if (wanted(shown, kind)) {
            entries.append({name, shown});
        }
    }
    if (error) {
        return std::nullopt;
    }
    std::sort(entries.begin(), entries.end(), isListedBefore);
    return entries;
}

}  // namespace tavenmori
