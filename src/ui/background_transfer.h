#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <memory>

#include "transfer/transfer_command.h"
#include "transfer/transfer_progress.h"

namespace tavenmori {

// Runs the transfer command on a worker thread, one transfer at a time; the worker owns the link from the
// start of a transfer to its end. The thread that starts it never waits for it: it hears the progress
// every kProgressInterval while the transfer runs and its report once it has ended.
class BackgroundTransfer : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kProgressInterval{50};

    explicit BackgroundTransfer(DeviceLink& link, QObject* parent = nullptr);
    // Stops a running transfer and waits for it, which the link's bounds keep short: the worker must not
    // outlive the link.
    ~BackgroundTransfer() override;

    // Starts the transfer of a list that is not empty, unless one runs already; whether it started.
    bool start(const TransferList& list, WindowHandle window);
    // Asks the running transfer to stop at its next step; it still ends with its report.
    void cancel();
    // From start until `finished` has been emitted.
    bool running() const { return running_; }

  signals:
    void progressed(const tavenmori::TransferProgress& progress);
    void finished(const tavenmori::TransferReport& report);

  private:
    void reportProgress();
    void end();

    DeviceLink& link_;
    // The transfer's own thread, so that work queued on Qt's shared pool never holds it back.
    QThreadPool worker_;
    // Shared with the worker, which may still use it after this object has let it go.
    std::shared_ptr<SharedTransferProgress> control_;
    QFutureWatcher<TransferReport> watcher_;
    QTimer progressTimer_;
    TransferProgress shown_;
    bool running_ = false;
};

}  // namespace tavenmori
