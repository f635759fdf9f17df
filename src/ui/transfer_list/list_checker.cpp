#include "ui/transfer_list/list_checker.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <chrono>
#include <memory>
#include <utility>

#include "conversion/timetable_image_layout.h"
#include "transfer/transfer_message.h"
#include "transfer/transfer_progress.h"
#include "ui/shared/decoded_name.h"
#include "ui/shared/watch_thread.h"
#include "ui/transfer_list/transfer_list_view.h"

namespace tavenmori {

namespace {

constexpr int kMeterHeight = 4;
constexpr int kMeterMargin = 3;  // from the list above and from the control below, at most
constexpr double kTotalPointSize = 7.5;
constexpr int kTotalMargin = 3;
constexpr int kTotalPadding = 1;  // above and below the total, in its strip
// The files not counted that the total's tooltip names; how many more follows them.
constexpr std::size_t kUncountedNamed = 5;
// Each watcher of files is an inotify instance, of which Linux gives a user 128 by default: past that, Qt
// watches by polling every path. A few, for a second window or another program.
constexpr int kFileWatchers = 16;
// Each costs the views a signal or two.
constexpr std::size_t kRowsMarkedPerTurn = 100;

QString bytesText(std::size_t bytes) {
    return QString::fromStdString(groupedCount(bytes));
}

QString totalText(std::size_t imageBytes) {
    return QString::fromStdString(byteCountText(imageBytes, kImageCapacity));
}

// The total, then the files that could not be read and so are not in it.
QString totalToolTip(const std::vector<std::string>& paths, const ListCheck& check) {
    QStringList lines{totalText(check.imageBytes)};
    std::size_t uncounted = 0;
    for (std::size_t row = 0; row < check.files.size() && row < paths.size(); ++row) {
        if (!check.files[row].error) {
            continue;
        }
        if (uncounted++ == 0) {
            lines.append(QStringLiteral("読めないため数えていないファイル:"));
        }
        if (uncounted <= kUncountedNamed) {
            lines.append(QFileInfo(decodedName(paths[row])).fileName());
        }
    }
    if (uncounted > kUncountedNamed) {
        lines.append(
            QStringLiteral("他%1件").arg(QString::fromStdString(groupedCount(uncounted - kUncountedNamed))));
    }
    return lines.join(u'\n');
}

// Red that reads on the list's background, light or dark.
QColor tooLargeColour(const QPalette& palette) {
    return palette.color(QPalette::Base).lightnessF() < 0.5 ? QColor(0xff, 0x70, 0x70) : QColor(0xc0, 0, 0);
}

QString rowToolTip(const std::string& path, const FileCheck& file) {
    QStringList lines{decodedName(path)};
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
        const QString place = warning.line == 0 ? QString() : QStringLiteral("%1行目: ").arg(warning.line);
        lines.append(QStringLiteral("警告: %1%2").arg(place, QString::fromStdString(reasonText(warning))));
    }
    if (file.warnings.size() > kWarningsShown) {
        lines.append(QStringLiteral("ほかに警告が %1 件あります（プレビューですべて見られます）")
                         .arg(file.warnings.size() - kWarningsShown));
    }
    return lines.join(u'\n');
}

QString folderOf(const QString& file) {
    return file.left(std::max<qsizetype>(file.lastIndexOf(u'/'), 1));
}

}  // namespace

// The watch of the listed files and their folders, on a thread of its own.
class PathWatcher : public QObject {
    Q_OBJECT
  public:
    struct Change {
        QStringList filesGone;
        QStringList filesAdded;
        QStringList foldersGone;
        QStringList foldersAdded;
    };

    explicit PathWatcher(BeforeWatching beforeWatching)
        : beforeWatching_(std::move(beforeWatching)), folders_(new QFileSystemWatcher(this)) {
        // Qt's watcher looks each added path up in a list of all it watches: several share the files, so
        // that the list of each stays short.
        for (int i = 0; i < kFileWatchers; ++i) {
            auto* watcher = files_.emplace_back(new QFileSystemWatcher(this));
            connect(watcher, &QFileSystemWatcher::fileChanged, this, [this, watcher](const QString& file) {
                // A file deleted or replaced is no longer watched: watched again once it is there.
                if (!watcher->files().contains(file)) {
                    emit unwatched(file);
                }
                emit changed();
            });
        }
        connect(folders_, &QFileSystemWatcher::directoryChanged, this, &PathWatcher::changed);
    }

    // Stops watching what is gone, watches what is added, and tells which of the added it could not watch.
    void follow(const Change& change, quint64 generation) {
        std::vector<QStringList> gone(files_.size());
        std::vector<QStringList> added(files_.size());
        for (const QString& file : change.filesGone) {
            gone[indexOf(file)].append(file);
        }
        for (const QString& file : change.filesAdded) {
            added[indexOf(file)].append(file);
        }
        QStringList filesNotWatched;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (!gone[i].isEmpty()) {
                files_[i]->removePaths(gone[i]);
            }
            filesNotWatched.append(watchPaths(*files_[i], added[i], beforeWatching_));
        }
        if (!change.foldersGone.isEmpty()) {
            folders_->removePaths(change.foldersGone);
        }
        const QStringList foldersNotWatched = watchPaths(*folders_, change.foldersAdded, beforeWatching_);
        emit followed(filesNotWatched, foldersNotWatched, generation);
    }

  signals:
    void changed();
    void unwatched(const QString& file);
    void followed(const QStringList& filesNotWatched, const QStringList& foldersNotWatched,
                  quint64 generation);

  private:
    std::size_t indexOf(const QString& file) const { return qHash(file) % files_.size(); }

    BeforeWatching beforeWatching_;
    std::vector<QFileSystemWatcher*> files_;
    QFileSystemWatcher* folders_;
};

ListChecker::ListChecker(TransferListView* list, QWidget* below, TakeRows takeRows,
                         BeforeWatching beforeWatching)
    : QObject(list),
      list_(list),
      below_(below),
      takeRows_(std::move(takeRows)),
      meter_(new QProgressBar(list->parentWidget())),
      total_(new QLabel(list)),
      pathWatcher_(new PathWatcher(std::move(beforeWatching))),
      watchThread_(std::make_unique<WatchThread>(pathWatcher_)),
      readsMark_(list->style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, list)),
      warningMark_(list->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, list)),
      errorMark_(list->style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, list)) {
    meter_->setObjectName(QStringLiteral("CapacityMeter"));
    meter_->setTextVisible(false);
    meter_->setRange(0, static_cast<int>(kImageCapacity));
    meter_->setValue(0);
    meter_->setAccessibleName(QStringLiteral("転送イメージの大きさ"));

    total_->setObjectName(QStringLiteral("CapacityTotal"));
    QFont font = list->font();
    font.setPointSizeF(kTotalPointSize);
    total_->setFont(font);
    total_->setContentsMargins(kTotalMargin, kTotalPadding, kTotalMargin, kTotalPadding);
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The strip looks like the end of the list: the list's text on its background, whatever roles the list
    // hands down to its children.
    total_->setAutoFillBackground(true);
    total_->setBackgroundRole(QPalette::Base);
    total_->setForegroundRole(QPalette::Text);
    list->keepRoomBelowRows(total_->fontMetrics().height() + 2 * kTotalPadding);
    // The list's viewport follows its size and its margins; the list and the control below may move.
    list->viewport()->installEventFilter(this);
    list->installEventFilter(this);
    below->installEventFilter(this);

    // A burst of changes, such as several files added at once or a folder where files come and go, is
    // checked once, after it.
    constexpr std::chrono::milliseconds kBurst{20};
    changes_.setSingleShot(true);
    changes_.setInterval(kBurst);
    connect(&changes_, &QTimer::timeout, this, &ListChecker::check);
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListChecker::scheduleCheck);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListChecker::scheduleCheck);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ListChecker::scheduleCheck);
    connect(model, &QAbstractItemModel::modelReset, this, &ListChecker::scheduleCheck);
    // Editors may write in place or replace the file; either way the check follows.
    connect(pathWatcher_, &PathWatcher::unwatched, this,
            [this](const QString& file) { watched_.remove(file); });
    connect(pathWatcher_, &PathWatcher::changed, this, &ListChecker::scheduleCheck);
    connect(
        pathWatcher_, &PathWatcher::followed, this,
        [this](const QStringList& filesNotWatched, const QStringList& foldersNotWatched, quint64 generation) {
            --watchRequests_;
            // Tried again at the next check (a file not there yet, say).
            for (const QString& file : filesNotWatched) {
                watched_.remove(file);
            }
            for (const QString& folder : foldersNotWatched) {
                watchedFolders_.remove(folder);
            }
            if (generation == checks_ && watchRequests_ == 0) {
                read(std::exchange(pathsToRead_, nullptr), generation);
            }
        });
    show({}, {});
    placeMeter();
}

bool ListChecker::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        placeMeter();
    }
    return false;
}

void ListChecker::placeMeter() {
    // In the gap under the list, which no control takes.
    const int gapTop = list_->geometry().bottom() + 1;
    const int gap = below_->geometry().top() - gapTop;
    const int height = std::max(0, std::min(kMeterHeight, gap));
    meter_->setGeometry(list_->x(), gapTop + std::max(0, std::min(kMeterMargin, (gap - height) / 2)),
                        list_->width(), height);
    // Under the rows, inside the list's frame: the list keeps that strip free of rows.
    total_->setGeometry(list_->roomBelowRows());
}

ListChecker::~ListChecker() {
    // A request not answered may be held by a mount that hangs: not waited for at all.
    watchThread_->letGo(watchRequests_ > 0 ? std::chrono::milliseconds(0) : WatchThread::kStopWait);
}

void ListChecker::scheduleCheck() {
    changes_.start();
}

void ListChecker::check() {
    const std::uint64_t generation = ++checks_;
    // The plan is made against what is watched now: nothing is added or removed until it is taken.
    plans_.start([paths = takeRows_(), watched = watched_,
                  folders = watchedFolders_] { return planWatch(paths(), watched, folders); },
                 [this, generation](WatchPlan plan) { checkPlanned(std::move(plan), generation); },
                 [this](const QString& what) { showFailure({}, what); });
}

ListChecker::WatchPlan ListChecker::planWatch(std::vector<std::string> paths, const QSet<QString>& watched,
                                              const QSet<QString>& watchedFolders) {
    WatchPlan plan;
    QSet<QString> files;
    QSet<QString> folders;
    files.reserve(static_cast<qsizetype>(paths.size()));
    for (const std::string& path : paths) {
        const QString file = decodedName(path);
        files.insert(file);
        folders.insert(folderOf(file));
    }
    // Only the difference: watching all of them anew costs a system call each.
    const auto follow = [](const QSet<QString>& wanted, const QSet<QString>& watched, QStringList& toWatch,
                           QStringList& toUnwatch) {
        for (const QString& path : watched) {
            if (!wanted.contains(path)) {
                toUnwatch.append(path);
            }
        }
        for (const QString& path : wanted) {
            if (!watched.contains(path)) {
                toWatch.append(path);
            }
        }
    };
    follow(files, watched, plan.toWatch, plan.toUnwatch);
    follow(folders, watchedFolders, plan.foldersToWatch, plan.foldersToUnwatch);
    plan.paths = std::make_shared<const std::vector<std::string>>(std::move(paths));
    return plan;
}

void ListChecker::checkPlanned(WatchPlan plan, std::uint64_t generation) {
    if (generation != checks_) {
        return;
    }
    if (watchRequests_ == 0 && plan.toWatch.isEmpty() && plan.toUnwatch.isEmpty() &&
        plan.foldersToWatch.isEmpty() && plan.foldersToUnwatch.isEmpty()) {
        read(plan.paths, generation);
        return;
    }
    for (const QString& file : std::as_const(plan.toUnwatch)) {
        watched_.remove(file);
    }
    for (const QString& file : std::as_const(plan.toWatch)) {
        watched_.insert(file);
    }
    for (const QString& folder : std::as_const(plan.foldersToUnwatch)) {
        watchedFolders_.remove(folder);
    }
    for (const QString& folder : std::as_const(plan.foldersToWatch)) {
        watchedFolders_.insert(folder);
    }
    ++watchRequests_;
    pathsToRead_ = plan.paths;
    // Answered in order, after any request before it: the files are read once they and their folders are
    // watched, so that no change between the two goes unseen.
    QMetaObject::invokeMethod(
        pathWatcher_,
        [watcher = pathWatcher_,
         change =
             PathWatcher::Change{plan.toUnwatch, plan.toWatch, plan.foldersToUnwatch, plan.foldersToWatch},
         generation] { watcher->follow(change, generation); },
        Qt::QueuedConnection);
}

void ListChecker::read(std::shared_ptr<const std::vector<std::string>> paths, std::uint64_t generation) {
    // Any change of the rows starts a newer check, which supersedes this one: what it hands over is
    // for the rows as they are.
    jobs_.start([paths](std::stop_token stop) { return checkTimetables(*paths, stop); },
                [this, paths, generation](ListCheck check) {
                    if (generation == checks_) {
                        show(*paths, std::move(check));
                    }
                },
                [this, paths, generation](const QString& what) {
                    if (generation == checks_) {
                        showFailure(*paths, what);
                    }
                });
}

void ListChecker::show(const std::vector<std::string>& paths, ListCheck check) {
    shown_ = std::move(check);
    marking_ = {std::make_shared<const std::vector<std::string>>(paths), 0, {}};
    marking_.files.reserve(paths.size());
    showTotal(paths, shown_);
    markSomeRows();
}

void ListChecker::markSomeRows() {
    const std::vector<std::string>& paths = *marking_.paths;
    const std::size_t rows = std::min(paths.size(), static_cast<std::size_t>(list_->topLevelItemCount()));
    const std::size_t end = std::min(rows, marking_.next + kRowsMarkedPerTurn);
    for (std::size_t row = marking_.next; row < end; ++row) {
        const FileCheck& file = shown_.files[row];
        QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(row));
        // Only what changed is set again: every change of a row's data costs the views a signal.
        const auto shown = shownFiles_.find(paths[row]);
        if (item->icon(0).isNull() || shown == shownFiles_.end() || shown->second != file) {
            item->setIcon(0, file.error ? errorMark_ : !file.warnings.empty() ? warningMark_ : readsMark_);
            item->setToolTip(0, rowToolTip(paths[row], file));
        }
        marking_.files.emplace(paths[row], file);
    }
    marking_.next = end;
    if (end < rows) {
        // The rest in later turns of the event loop; a newer check starts over.
        QMetaObject::invokeMethod(
            this,
            [this, paths = marking_.paths] {
                if (paths == marking_.paths)
                    markSomeRows();
            },
            Qt::QueuedConnection);
        return;
    }
    shownFiles_ = std::move(marking_.files);
    marking_ = {};
    emit checked();
}

void ListChecker::showFailure(const std::vector<std::string>& paths, const QString& what) {
    const std::size_t rows = std::min(paths.size(), static_cast<std::size_t>(list_->topLevelItemCount()));
    for (std::size_t row = 0; row < rows; ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(row));
        item->setIcon(0, errorMark_);
        item->setToolTip(0,
                         QStringLiteral("%1\n確認できませんでした: %2").arg(decodedName(paths[row]), what));
    }
    shown_ = {};
    shownFiles_.clear();
    marking_ = {};
    showTotal(paths, shown_);
    emit checked();
}

void ListChecker::showTotal(const std::vector<std::string>& paths, const ListCheck& check) {
    const QString text = totalText(check.imageBytes);
    const QString toolTip = totalToolTip(paths, check);
    meter_->setValue(static_cast<int>(std::min(check.imageBytes, kImageCapacity)));
    meter_->setToolTip(toolTip);
    total_->setText(text);
    total_->setToolTip(toolTip);
    QPalette meterPalette = list_->palette();
    QPalette totalPalette = list_->palette();
    if (!check.fits()) {
        const QColor red = tooLargeColour(list_->palette());
        meterPalette.setColor(QPalette::Highlight, red);
        totalPalette.setColor(QPalette::Text, red);
    }
    meter_->setPalette(meterPalette);
    total_->setPalette(totalPalette);
}

}  // namespace tavenmori

#include "list_checker.moc"
