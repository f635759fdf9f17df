#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "transfer/transfer_command.h"
#include "transfer/transfer_progress.h"
#include "ui/shared/latest_job.h"

namespace tavenmori {

// Runs transferTimetables on a thread of the window's own, one transfer at a time and every one on the
// same thread; the worker owns the link from the start of a transfer to its end. The thread that starts it
// never waits for it: it hears the progress every kProgressInterval while the transfer runs and its report
// once it has ended.
class BackgroundTransfer : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kProgressInterval{50};

    explicit BackgroundTransfer(DeviceLink& link, QObject* parent = nullptr);
    // Cancels a running transfer without waiting for it. The link must outlive a transfer that has
    // reached it, which its bounds keep short; the window closes only once its transfer has ended.
    ~BackgroundTransfer() override;

    // Starts the transfer of a list of `files` rows, not none, unless one runs already; whether it started.
    // `takeList` makes the list on the worker's thread: a list of 10,000 rows costs the starting thread no
    // copy.
    bool start(std::function<TransferList()> takeList, std::size_t files, WindowHandle window);
    // Asks the running transfer to stop; it still ends with its report. One still reading the listed files
    // ends at once, although a read may be stuck (a hung mount): it is left behind, and will not touch the
    // link.
    void cancel();
    // From start until `finished` has been emitted.
    bool running() const { return running_; }

  signals:
    void progressed(const tavenmori::TransferProgress& progress);
    void finished(const tavenmori::TransferReport& report);

  private:
    void reportProgress();
    void end(const TransferReport& report);

    DeviceLink& link_;
    // Shared with the worker, which may still use it after this object has let it go.
    std::shared_ptr<SharedTransferProgress> control_;
    LatestJob<TransferReport> worker_;
    QTimer progressTimer_;
    TransferProgress shown_;
    std::size_t files_ = 0;
    bool running_ = false;
};

}  // namespace tavenmori
