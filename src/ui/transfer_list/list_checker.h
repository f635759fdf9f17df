#pragma once

#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "conversion/timetable_list_check.h"
#include "ui/shared/latest_job.h"
#include "ui/shared/watch_thread.h"

class QEvent;
class QLabel;
class QProgressBar;

namespace tavenmori {

class PathWatcher;
class TransferListView;

// Checks the transfer list off the window's thread whenever it changes, or a listed file changes on disk:
// each row gets a mark and a tooltip saying whether its file reads, and a meter below the list, with the
// total in a strip under the rows, shows how much of the image the list would take.
class ListChecker : public QObject {
    Q_OBJECT
  public:
    // The paths of the rows taken, in row order; safe on any thread.
    using Paths = std::function<std::vector<std::string>()>;
    // Takes `list`'s rows as they stand, on the window's thread and cheaply (sharing their data): making
    // the paths of 10,000 rows is left to the function it returns, which runs off the window's thread.
    using TakeRows = std::function<Paths()>;

    // The meter fills the gap between `list` and `below`, the control under it, wherever they stand;
    // `beforeWatching` is for tests.
    ListChecker(TransferListView* list, QWidget* below, TakeRows takeRows,
                BeforeWatching beforeWatching = {});
    ~ListChecker() override;

    // The latest check shown, for the rows whose paths it names; `checked` tells when every row is marked.
    const ListCheck& shown() const { return shown_; }

  signals:
    void checked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // What to watch for the rows' paths, worked out off the window's thread.
    struct WatchPlan {
        std::shared_ptr<const std::vector<std::string>> paths;
        QStringList toWatch;
        QStringList toUnwatch;
        QStringList foldersToWatch;
        QStringList foldersToUnwatch;
    };
    static WatchPlan planWatch(std::vector<std::string> paths, const QSet<QString>& watched,
                               const QSet<QString>& watchedFolders);

    void scheduleCheck();
    void check();
    // Hands what the plan adds and removes to the watch thread, and reads the files once it has answered.
    void checkPlanned(WatchPlan plan, std::uint64_t generation);
    // Reads the files of a check, once they and their folders are watched.
    void read(std::shared_ptr<const std::vector<std::string>> paths, std::uint64_t generation);
    void show(const std::vector<std::string>& paths, ListCheck check);
    // Marks the next rows of the check shown, and plans the rest for the next turn of the event loop.
    void markSomeRows();
    // Every row marked as not checked, with the reason.
    void showFailure(const std::vector<std::string>& paths, const QString& what);
    void showTotal(const std::vector<std::string>& paths, const ListCheck& check);
    // Puts the meter in the gap under the list and the total in the strip under its rows.
    void placeMeter();

    TransferListView* list_;
    QWidget* below_;
    TakeRows takeRows_;
    QProgressBar* meter_;
    QLabel* total_;
    QTimer changes_;
    // The listed files and their folders are watched on a thread of their own: each watch added is a
    // system call that looks its path up, which a mount that hangs holds, and the kernel marks each file
    // of a folder when its watch is added or removed, tens of milliseconds for a folder of 10,000 files.
    PathWatcher* pathWatcher_;
    std::unique_ptr<WatchThread> watchThread_;
    // What is watched, as the requests handed to the watch thread leave it.
    QSet<QString> watched_;
    QSet<QString> watchedFolders_;
    // Requests handed to the watch thread and not answered yet: a check reads once they are.
    int watchRequests_ = 0;
    std::shared_ptr<const std::vector<std::string>> pathsToRead_;
    LatestJob<WatchPlan> plans_;
    LatestJob<ListCheck> jobs_;
    // Each check's number: a file check handed over after a newer check began is for rows gone.
    std::uint64_t checks_ = 0;
    ListCheck shown_;
    // What the marks shown say of each file, by its path: a row that keeps its file keeps its mark.
    std::unordered_map<std::string, FileCheck> shownFiles_;
    // The rows being marked with the check shown, a few hundred a turn.
    struct Marking {
        std::shared_ptr<const std::vector<std::string>> paths;
        std::size_t next = 0;
        std::unordered_map<std::string, FileCheck> files;
    };
    Marking marking_;
    QIcon readsMark_;
    QIcon warningMark_;
    QIcon errorMark_;
};

}  // namespace tavenmori
