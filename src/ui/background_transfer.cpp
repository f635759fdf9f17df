/*
 * Runs each transfer on a one-thread pool and watches its future. A timer polls the shared control
 * every kProgressInterval and emits progressed only on a change. The watcher's finished signal
 * calls end(), which stops the timer and emits the report.
 */
#include "ui/background_transfer.h"

#include <QtConcurrent/QtConcurrentRun>

namespace tavenmori {

BackgroundTransfer::BackgroundTransfer(DeviceLink& link, QObject* parent) : QObject(parent), link_(link) {
    worker_.setMaxThreadCount(1);
    // Every transfer on the same thread, which a device link library may rely on.
    worker_.setExpiryTimeout(-1);
    progressTimer_.setInterval(kProgressInterval);
    connect(&progressTimer_, &QTimer::timeout, this, &BackgroundTransfer::reportProgress);
    connect(&watcher_, &QFutureWatcherBase::finished, this, &BackgroundTransfer::end);
}

BackgroundTransfer::~BackgroundTransfer() {
    if (running_) {
        control_->requestCancel();
        watcher_.waitForFinished();
    }
}

bool BackgroundTransfer::start(const TransferList& list, WindowHandle window) {
    if (running_ || list.empty()) {
        return false;
    }
    running_ = true;
    // A fresh control for each transfer: the lambda holds its own shared_ptr, so the worker keeps
    // it alive.
    control_ = std::make_shared<SharedTransferProgress>();
    // The first poll emits only once the worker reports something other than the initial progress.
    shown_ = control_->progress();
    DeviceLink& link = link_;
    // The list is copied into the task and the link is taken by reference, which is why the
    // destructor waits.
    watcher_.setFuture(QtConcurrent::run(&worker_, [list, window, &link, control = control_] {
        // A list that is not empty always ends with a report.
        return TransferCommand::transfer(list, window, link, control.get()).value();
    }));
    progressTimer_.start();
    return true;
}

void BackgroundTransfer::cancel() {
    if (running_) {
        control_->requestCancel();
    }
}

void BackgroundTransfer::reportProgress() {
    const TransferProgress progress = control_->progress();
    if (progress != shown_) {
        shown_ = progress;
        emit progressed(progress);
    }
}

void BackgroundTransfer::end() {
    progressTimer_.stop();
    // Cleared before the emit, so a slot that receives finished can start the next transfer.
    running_ = false;
    emit finished(watcher_.result());
}

}  // namespace tavenmori
