#pragma once

#include <QFileSystemWatcher>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "conversion/timetable_list_check.h"
#include "ui/shared/latest_job.h"

class QLabel;
class QProgressBar;
class QTreeWidget;

namespace tavenmori {

// Checks the transfer list off the window's thread whenever it changes, or a listed file changes on disk:
// each row gets a mark and a tooltip saying whether its file reads, and a meter below the list, with the
// total in the list's corner, shows how much of the image the list would take.
class ListChecker : public QObject {
    Q_OBJECT
  public:
    // The paths of `list`'s rows, in row order.
    using Paths = std::function<std::vector<std::string>()>;

    // The meter fills the gap between `list` and `below`, the control under it.
    ListChecker(QTreeWidget* list, const QWidget* below, Paths paths);

    // The latest check shown, for the rows whose paths it names; `checked` tells when every row is marked.
    const ListCheck& shown() const { return shown_; }

  signals:
    void checked();

  private:
    void scheduleCheck();
    void check();
    void show(const std::vector<std::string>& paths, const ListCheck& check);
    // Every row marked as not checked, with the reason.
    // Marks the next rows of the check shown, and plans the rest for the next turn of the event loop.
    void markSomeRows();
    void showFailure(const std::vector<std::string>& paths, const QString& what);
    void showTotal(const ListCheck& check);
    // Watches the listed files and their folders: only what was not watched yet is added, and only
    // what is no longer listed is removed.
    void watch(const std::vector<std::string>& paths);
    // Adds some of the paths waiting to be watched, and plans the rest for the next turn of the event loop.
    void watchSomeMore();
    QFileSystemWatcher& watcherOf(const QString& path);

    QTreeWidget* list_;
    Paths paths_;
    QProgressBar* meter_;
    QLabel* total_;
    QTimer changes_;
    // Qt's watcher looks each added path up in a list of all it watches: several share the paths, so
    // that the list of each stays short.
    std::vector<std::unique_ptr<QFileSystemWatcher>> watchers_;
    QSet<QString> watched_;
    std::vector<std::string> watchedPaths_;
    QSet<QString> wanted_;
    QStringList toWatch_;
    // A check read the files before all of them were watched: one more follows once they are.
    bool checkedUnwatched_ = false;
    bool watchingMore_ = false;
    LatestJob<ListCheck> jobs_;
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
