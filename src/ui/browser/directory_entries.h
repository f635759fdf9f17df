#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace tavenmori {

// One name in a directory: its bytes as the directory holds them, which need not be UTF-8, and the text
// the lists show for it.
struct DirectoryEntry {
    QByteArray name;
    QString shown;
};

// What a name leads to, through links.
enum class EntryKind { Directory, RegularFile, Other };

// Why an entry is not a timetable file, or nothing when it is one: a regular file (through links) named
// «*.TBL» in any case. File1 lists these, and a drop adds only these.
enum class NotTimetableFile { Folder, OtherName, NotRegularFile };
std::optional<NotTimetableFile> whyNotTimetableFile(const QString& name, EntryKind kind);

// The order of the lists: by shown name regardless of case, then by bytes, so that every name has one
// place even when two names show alike.
bool isListedBefore(const DirectoryEntry& a, const DirectoryEntry& b);

// The names in `directory` that `wanted` accepts, given each one's shown text and what it leads to, in list
// order. Hidden names (starting with a dot) are left out. Nothing when the directory cannot be read. Safe to
// call from any thread; it reads the disk, so the window's thread must not.
std::optional<QList<DirectoryEntry>> readDirectoryEntries(const QString& directory,
                                                          bool (*wanted)(const QString& shown,
                                                                         EntryKind kind));

// Brings rows that show `shown` up to `listed`, both in list order, by removing the rows whose names are
// gone and inserting the new ones in place, so that the rows that stay keep their selection.
// `removeRow(row)` and `insertRow(row, entry)` edit the rows; a row number counts the rows as they are
// at that moment.
template <typename RemoveRow, typename InsertRow>
void followListing(const QList<DirectoryEntry>& shown, const QList<DirectoryEntry>& listed,
                   RemoveRow removeRow, InsertRow insertRow) {
    int row = 0;
    auto next = listed.begin();
    for (const DirectoryEntry& entry : shown) {
        for (; next != listed.end() && isListedBefore(*next, entry); ++next) {
            insertRow(row++, *next);
        }
        if (next != listed.end() && next->name == entry.name) {
            ++next;
            ++row;
        } else {
            removeRow(row);
        }
    }
    for (; next != listed.end(); ++next) {
        insertRow(row++, *next);
    }
}

}  // namespace tavenmori
