/*
 * Marks a transfer list's rows with the result of checking their files. Row changes in the model,
 * and file-system changes to listed files or their folders, start a short single-shot timer. Its
 * timeout reads the current paths, re-watches them and runs checkTimetables through a LatestJob.
 * The result comes back on the owner's thread and is shown only if the paths still match. show
 * sets each row's icon and tooltip, fills the capacity meter under the list, places the total
 * label in the viewport's lower-right corner, then emits checked.
 */
#include "ui/list_checker.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QStyle>
#include <QTreeWidget>
#include <chrono>
#include <set>

#include "conversion/timetable_image_layout.h"
#include "transfer/transfer_message.h"

namespace tavenmori {

namespace {

constexpr int kMeterHeight = 4;
constexpr int kMeterMargin = 3;  // from the list above and from the control below, at most
constexpr double kTotalPointSize = 7.5;
constexpr int kTotalMargin = 3;

// Groups digits the Japanese locale's way, so 1234567 reads as 1,234,567.
QString bytesText(std::size_t bytes) {
    return QLocale(QLocale::Japanese).toString(static_cast<qulonglong>(bytes));
}

// Both the meter's tooltip and the corner label use this text, so the two always read the same.
QString totalText(std::size_t imageBytes) {
    return QStringLiteral("%1 / %2 バイト").arg(bytesText(imageBytes), bytesText(kImageCapacity));
}

// Builds one line per part: the path, the image size when nonzero, the error reason if any, then
// at most five warnings and a count of the rest. For example, 7 warnings give 5 warning lines plus
// a line counting the other 2.
QString rowToolTip(const std::string& path, const FileCheck& file) {
    QStringList lines{QFile::decodeName(QByteArray::fromStdString(path))};
    if (file.imageBytes != 0) {
        lines.append(QStringLiteral("転送イメージで %1 バイト").arg(bytesText(file.imageBytes)));
    }
    if (file.error) {
        lines.append(QString::fromStdString(placedReason(*file.error)));
    }
    // The first few warnings, so that the tooltip stays on the screen; the preview shows them all.
    constexpr std::size_t kWarningsShown = 5;
    for (std::size_t index = 0; index < file.warnings.size() && index < kWarningsShown; ++index) {
        const ReadWarning& warning = file.warnings[index];
        // A line number of 0 means the warning has no place, so the prefix is left empty.
        const QString place = warning.line == 0 ? QString() : QStringLiteral("%1行目: ").arg(warning.line);
        lines.append(QStringLiteral("警告: %1%2").arg(place, QString::fromStdString(reasonText(warning))));
    }
    if (file.warnings.size() > kWarningsShown) {
        lines.append(QStringLiteral("ほかに警告が %1 件あります（プレビューですべて見られます）")
                         .arg(file.warnings.size() - kWarningsShown));
    }
    return lines.join(u'\n');
}

// An error outranks warnings, so a file with both gets the critical mark.
QStyle::StandardPixmap rowMark(const FileCheck& file) {
    if (file.error) {
        return QStyle::SP_MessageBoxCritical;
    }
    return file.warnings.empty() ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning;
}

}  // namespace

// The meter is a child of the list's parent, so it can sit beside the list in the gap. The total
// label is a child of the viewport, so it overlays the list's own corner.
ListChecker::ListChecker(QTreeWidget* list, const QWidget* below, Paths paths)
    : QObject(list),
      list_(list),
      paths_(std::move(paths)),
      meter_(new QProgressBar(list->parentWidget())),
      total_(new QLabel(list->viewport())),
      jobs_(this) {
    meter_->setObjectName(QStringLiteral("CapacityMeter"));
    meter_->setTextVisible(false);
    meter_->setRange(0, static_cast<int>(kImageCapacity));
    meter_->setValue(0);
    meter_->setAccessibleName(QStringLiteral("転送イメージの大きさ"));
    // In the gap under the list, which no control takes.
    const int gapTop = list->geometry().bottom() + 1;
    const int gap = below->geometry().top() - gapTop;
    const int height = std::min(kMeterHeight, gap);
    // For example, a list ending at y 199 with the control below at y 210 gives gapTop 200 and gap
    // 10. The height is 4 and the offset is min(3, 3) = 3, so the meter spans y 203 to 206. A gap
    // of 2 gives height 2 and offset 0.
    meter_->setGeometry(list->x(), gapTop + std::max(0, std::min(kMeterMargin, (gap - height) / 2)),
                        list->width(), height);

    total_->setObjectName(QStringLiteral("CapacityTotal"));
    QFont font = list->font();
    font.setPointSizeF(kTotalPointSize);
    total_->setFont(font);
    // Clicks go through to the rows under the label.
    total_->setAttribute(Qt::WA_TransparentForMouseEvents);
    total_->setContentsMargins(kTotalMargin, 0, kTotalMargin, 0);
    // The opaque fill in the base colour keeps rows scrolling beneath from showing through the
    // text.
    total_->setAutoFillBackground(true);
    total_->setBackgroundRole(QPalette::Base);

    // A burst of changes, such as several files added at once, is checked once.
    constexpr std::chrono::milliseconds kBurst{20};
    // scheduleCheck never restarts a running timer. A check therefore runs 20 ms after the first
    // change of a burst, not after the last.
    changes_.setSingleShot(true);
    changes_.setInterval(kBurst);
    connect(&changes_, &QTimer::timeout, this, &ListChecker::check);
    QAbstractItemModel* model = list->model();
    // These four signals cover rows added, removed, reordered and the whole model reset.
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListChecker::scheduleCheck);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListChecker::scheduleCheck);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ListChecker::scheduleCheck);
    connect(model, &QAbstractItemModel::modelReset, this, &ListChecker::scheduleCheck);
    // Editors may write in place or replace the file; either way the check follows.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &ListChecker::scheduleCheck);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &ListChecker::scheduleCheck);
    // This sets the meter, label text and corner position before the first check returns.
    show({}, {});
}

void ListChecker::scheduleCheck() {
    // Leaving an active timer alone keeps a steady stream of changes from putting the check off
    // without end.
    if (!changes_.isActive()) {
        changes_.start();
    }
}

void ListChecker::check() {
    // The paths are read here on the window's thread. The job captures a copy, so the worker never
    // touches the list widget.
    std::vector<std::string> paths = paths_();
    // Watched from before the reading, so that no change between the two goes unseen.
    watch(paths);
    // Each start supersedes the previous one, and LatestJob drops the older result.
    jobs_.start([paths] { return checkTimetables(paths); },
                [this, paths](const ListCheck& check) {
                    // The rows changed meanwhile, and a newer check is on its way.
                    if (paths == paths_()) {
                        show(paths, check);
                    }
                });
}

void ListChecker::show(const std::vector<std::string>& paths, const ListCheck& check) {
    // The check is stored before the rows are updated, so shown() already matches the rows when
    // checked is emitted.
    shown_ = check;
    QStyle* style = list_->style();
    // Bounded by both the item count and the paths, so the loop stops at whichever is shorter.
    for (int row = 0; row < list_->topLevelItemCount() && row < static_cast<int>(paths.size()); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        const FileCheck& file = check.files[static_cast<std::size_t>(row)];
        item->setIcon(0, style->standardIcon(rowMark(file), nullptr, list_));
        item->setToolTip(0, rowToolTip(paths[static_cast<std::size_t>(row)], file));
    }

    const QString text = totalText(check.imageBytes);
    // Clamped to the range set in the constructor, so an oversized list shows a full meter. The
    // red palette below marks the excess.
    meter_->setValue(static_cast<int>(std::min(check.imageBytes, kImageCapacity)));
    meter_->setToolTip(text);
    total_->setText(text);
    total_->setToolTip(text);
    QPalette meterPalette = list_->palette();
    // Both palettes start from the list's own each time, so a list that fits again loses its red.
    QPalette totalPalette = list_->palette();
    if (!check.fits()) {
        meterPalette.setColor(QPalette::Highlight, Qt::red);
        totalPalette.setColor(QPalette::WindowText, Qt::red);
    }
    meter_->setPalette(meterPalette);
    total_->setPalette(totalPalette);
    // Sizes the label to its text first, so the move puts its right and bottom edges on the
    // viewport's.
    total_->adjustSize();
    const QWidget* corner = list_->viewport();
    total_->move(corner->width() - total_->width(), corner->height() - total_->height());
    emit checked();
}

// An out-of-range row is ignored. Otherwise every other selection is cleared, so this row alone is
// selected, current and scrolled into view.
void ListChecker::revealRow(std::size_t row) {
    if (row >= static_cast<std::size_t>(list_->topLevelItemCount())) {
        return;
    }
    QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(row));
    list_->clearSelection();
    list_->setCurrentItem(item);
    item->setSelected(true);
    list_->scrollToItem(item);
}

// Replaces the whole watch set each time with every listed file plus each file's folder. An editor
// that replaces a file still shows up as a folder change. Removing everything first stops watching
// files no longer listed.
void ListChecker::watch(const std::vector<std::string>& paths) {
    QStringList wanted;
    std::set<QString> directories;
    for (const std::string& path : paths) {
        const QString file = QFile::decodeName(QByteArray::fromStdString(path));
        wanted.append(file);
        directories.insert(QFileInfo(file).absolutePath());
    }
    wanted.append(QStringList(directories.begin(), directories.end()));
    // Several files in one folder would otherwise add that folder more than once.
    wanted.removeDuplicates();
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty()) {
        watcher_.removePaths(watched);
    }
    if (!wanted.isEmpty()) {
        watcher_.addPaths(wanted);
    }
}

}  // namespace tavenmori
