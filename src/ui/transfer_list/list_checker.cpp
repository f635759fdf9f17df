#include "ui/transfer_list/list_checker.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTreeWidget>
#include <chrono>
#include <memory>
#include <utility>

#include "conversion/timetable_image_layout.h"
#include "transfer/transfer_message.h"
#include "transfer/transfer_progress.h"

namespace tavenmori {

namespace {

constexpr int kMeterHeight = 4;
constexpr int kMeterMargin = 3;  // from the list above and from the control below, at most
constexpr double kTotalPointSize = 7.5;
constexpr int kTotalMargin = 3;
constexpr int kWatchers = 64;
// Each a system call, which the kernel makes the longer the more the folder holds.
constexpr qsizetype kPathsWatchedPerTurn = 50;
constexpr qsizetype kPathsUnwatchedPerTurn = 200;
// Each costs the views a signal or two.
constexpr std::size_t kRowsMarkedPerTurn = 100;

QString bytesText(std::size_t bytes) {
    return QString::fromStdString(groupedCount(bytes));
}

QString totalText(std::size_t imageBytes) {
    return QString::fromStdString(byteCountText(imageBytes, kImageCapacity));
}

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
        const QString place = warning.line == 0 ? QString() : QStringLiteral("%1行目: ").arg(warning.line);
        lines.append(QStringLiteral("警告: %1%2").arg(place, QString::fromStdString(reasonText(warning))));
    }
    if (file.warnings.size() > kWarningsShown) {
        lines.append(QStringLiteral("ほかに警告が %1 件あります（プレビューですべて見られます）")
                         .arg(file.warnings.size() - kWarningsShown));
    }
    return lines.join(u'\n');
}

QString decodedPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

ListChecker::ListChecker(QTreeWidget* list, QWidget* below, TakeRows takeRows)
    : QObject(list),
      list_(list),
      below_(below),
      takeRows_(std::move(takeRows)),
      meter_(new QProgressBar(list->parentWidget())),
      total_(new QLabel(list->viewport())),
      readsMark_(list->style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, list)),
      warningMark_(list->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, list)),
      errorMark_(list->style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, list)) {
    meter_->setObjectName(QStringLiteral("CapacityMeter"));
    meter_->setTextVisible(false);
    meter_->setRange(0, static_cast<int>(kImageCapacity));
    meter_->setValue(0);
    meter_->setAccessibleName(QStringLiteral("転送イメージの大きさ"));
    placeMeter();
    list->installEventFilter(this);
    below->installEventFilter(this);

    total_->setObjectName(QStringLiteral("CapacityTotal"));
    QFont font = list->font();
    font.setPointSizeF(kTotalPointSize);
    total_->setFont(font);
    total_->setAttribute(Qt::WA_TransparentForMouseEvents);
    total_->setContentsMargins(kTotalMargin, 0, kTotalMargin, 0);
    total_->setAutoFillBackground(true);
    total_->setBackgroundRole(QPalette::Base);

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
    for (int i = 0; i < kWatchers; ++i) {
        auto& watcher = watchers_.emplace_back(std::make_unique<QFileSystemWatcher>());
        connect(watcher.get(), &QFileSystemWatcher::fileChanged, this, &ListChecker::scheduleCheck);
        connect(watcher.get(), &QFileSystemWatcher::directoryChanged, this, &ListChecker::scheduleCheck);
    }
    show({}, {});
}

void ListChecker::placeMeter() {
    // In the gap under the list, which no control takes.
    const int gapTop = list_->geometry().bottom() + 1;
    const int gap = below_->geometry().top() - gapTop;
    const int height = std::min(kMeterHeight, gap);
    meter_->setGeometry(list_->x(), gapTop + std::max(0, std::min(kMeterMargin, (gap - height) / 2)),
                        list_->width(), height);
}

bool ListChecker::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == list_ || watched == below_) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeMeter();
    }
    return QObject::eventFilter(watched, event);
}

void ListChecker::scheduleCheck() {
    changes_.start();
}

void ListChecker::check() {
    const std::uint64_t generation = ++checks_;
    // The plan is made against what is watched now: nothing is added or removed until it is taken.
    toWatch_.clear();
    toUnwatch_.clear();
    plans_.start([paths = takeRows_(), watched = watched_] { return planWatch(paths(), watched); },
                 [this, generation](WatchPlan plan) { checkPlanned(std::move(plan), generation); },
                 [this](const QString& what) { showFailure({}, what); });
}

ListChecker::WatchPlan ListChecker::planWatch(std::vector<std::string> paths, const QSet<QString>& watched) {
    WatchPlan plan;
    plan.wanted.reserve(static_cast<qsizetype>(paths.size()) + 1);
    for (const std::string& path : paths) {
        const QString file = decodedPath(path);
        plan.wanted.insert(file);
        plan.wanted.insert(file.left(std::max<qsizetype>(file.lastIndexOf(u'/'), 1)));
    }
    for (const QString& path : watched) {
        if (!plan.wanted.contains(path)) {
            plan.toUnwatch.append(path);
        }
    }
    for (const QString& path : std::as_const(plan.wanted)) {
        if (!watched.contains(path)) {
            plan.toWatch.append(path);
        }
    }
    plan.paths = std::make_shared<const std::vector<std::string>>(std::move(paths));
    return plan;
}

void ListChecker::checkPlanned(WatchPlan plan, std::uint64_t generation) {
    if (generation != checks_) {
        return;
    }
    const auto paths = plan.paths;
    wanted_ = std::move(plan.wanted);
    toWatch_ = std::move(plan.toWatch);
    toUnwatch_ = std::move(plan.toUnwatch);
    // Watched from before the reading, so that no change between the two goes unseen.
    checkedUnwatched_ = toWatch_.size() > kPathsWatchedPerTurn || (watchingMore_ && !toWatch_.isEmpty());
    if (!watchingMore_) {
        watchSomeMore();
    }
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
    showTotal(shown_);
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
                         QStringLiteral("%1\n確認できませんでした: %2").arg(decodedPath(paths[row]), what));
    }
    shown_ = {};
    shownFiles_.clear();
    marking_ = {};
    showTotal(shown_);
    emit checked();
}

void ListChecker::showTotal(const ListCheck& check) {
    const QString text = totalText(check.imageBytes);
    meter_->setValue(static_cast<int>(std::min(check.imageBytes, kImageCapacity)));
    meter_->setToolTip(text);
    total_->setText(text);
    total_->setToolTip(text);
    QPalette meterPalette = list_->palette();
    QPalette totalPalette = list_->palette();
    if (!check.fits()) {
        meterPalette.setColor(QPalette::Highlight, Qt::red);
        totalPalette.setColor(QPalette::WindowText, Qt::red);
    }
    meter_->setPalette(meterPalette);
    total_->setPalette(totalPalette);
    total_->adjustSize();
    const QWidget* corner = list_->viewport();
    total_->move(corner->width() - total_->width(), corner->height() - total_->height());
}

QFileSystemWatcher& ListChecker::watcherOf(const QString& path) {
    return *watchers_[qHash(path) % watchers_.size()];
}

void ListChecker::watchSomeMore() {
    const qsizetype unwatching = std::min(kPathsUnwatchedPerTurn, toUnwatch_.size());
    for (const QString& path : toUnwatch_.first(unwatching)) {
        if (!wanted_.contains(path) && watched_.remove(path)) {
            watcherOf(path).removePath(path);
        }
    }
    toUnwatch_.remove(0, unwatching);
    const qsizetype count = std::min(kPathsWatchedPerTurn, toWatch_.size());
    for (const QString& path : toWatch_.first(count)) {
        // A path that cannot be watched now (a file not there yet) is tried again at the next check.
        if (wanted_.contains(path) && !watched_.contains(path) && watcherOf(path).addPath(path)) {
            watched_.insert(path);
        }
    }
    toWatch_.remove(0, count);
    watchingMore_ = !toWatch_.isEmpty() || !toUnwatch_.isEmpty();
    if (watchingMore_) {
        QMetaObject::invokeMethod(this, &ListChecker::watchSomeMore, Qt::QueuedConnection);
    } else if (std::exchange(checkedUnwatched_, false)) {
        // The files were read while some were not watched yet: a change then would go unseen.
        scheduleCheck();
    }
}

}  // namespace tavenmori
