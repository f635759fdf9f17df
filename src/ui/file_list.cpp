#include "ui/file_list.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "ui/readable_directory.h"

namespace tavenmori {

namespace {

constexpr int kNameBytesRole = Qt::UserRole;

// «*.TBL» in any case. Names that start with a dot are hidden.
bool isTimetableName(const QString& name) {
    return name.endsWith(QStringLiteral(".TBL"), Qt::CaseInsensitive) && !name.startsWith(u'.');
}

struct ListedName {
    QByteArray bytes;
    QString shown;
};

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
    // The names as bytes: Qt's own listing decodes them, and a name that is not UTF-8 would come back as
    // another file's.
    std::error_code error;
    std::vector<ListedName> names;
    for (std::filesystem::directory_iterator entry(QFile::encodeName(directory).toStdString(), error), end;
         !error && entry != end; entry.increment(error)) {
        const QByteArray bytes = QByteArray::fromStdString(entry->path().filename().native());
        const QString shown = QFile::decodeName(bytes);
        // is_regular_file follows links, so a link to a FIFO or a device, or one that leads nowhere, is left
        // out.
        std::error_code unknownType;
        if (isTimetableName(shown) && entry->is_regular_file(unknownType)) {
            names.push_back({bytes, shown});
        }
    }
    if (error) {
        return false;
    }
    std::sort(names.begin(), names.end(), [](const ListedName& a, const ListedName& b) {
        const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.bytes < b.bytes;
    });
    clear();
    for (const ListedName& name : names) {
        auto* item = new QListWidgetItem(name.shown, this);
        item->setData(kNameBytesRole, name.bytes);
    }
    directory_ = directory;
    return true;
}

QList<QByteArray> FileList::selectedFileNames() const {
    QList<QByteArray> names;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->isSelected()) {
            names.append(item(row)->data(kNameBytesRole).toByteArray());
        }
    }
    return names;
}

}  // namespace tavenmori
