#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "conversion/timetable_list_check.h"
#include "ui/latest_job.h"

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

    // The latest check shown, for the rows whose paths it names.
    const ListCheck& shown() const { return shown_; }

  signals:
    void checked();

  private:
    void scheduleCheck();
    void check();
    void show(const std::vector<std::string>& paths, const ListCheck& check);
    void watch(const std::vector<std::string>& paths);

    QTreeWidget* list_;
    Paths paths_;
    QProgressBar* meter_;
    QLabel* total_;
    QTimer changes_;
    QFileSystemWatcher watcher_;
    LatestJob<ListCheck> jobs_;
    ListCheck shown_;
};

}  // namespace tavenmori
