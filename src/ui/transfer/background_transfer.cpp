#include "ui/transfer/background_transfer.h"

namespace tavenmori {

namespace {

// Every transfer on the same thread, which a device link library may rely on: one of the process's own,
// which nothing waits for.
JobPool& transferThread() {
    static JobPool* const thread = new JobPool(1, std::chrono::seconds::zero());
    return *thread;
}

}  // namespace

BackgroundTransfer::BackgroundTransfer(DeviceLink& link, QObject* parent)
    : QObject(parent), link_(link), worker_(transferThread()) {
    progressTimer_.setInterval(kProgressInterval);
    connect(&progressTimer_, &QTimer::timeout, this, &BackgroundTransfer::reportProgress);
}

BackgroundTransfer::~BackgroundTransfer() {
    if (running_) {
        control_->requestCancel();
    }
}

bool BackgroundTransfer::start(std::function<TransferList()> takeList, std::size_t files,
                               WindowHandle window) {
    if (running_ || files == 0) {
        return false;
    }
    running_ = true;
    files_ = files;
    control_ = std::make_shared<SharedTransferProgress>();
    shown_ = control_->progress();
    DeviceLink& link = link_;
    worker_.start(
        [takeList = std::move(takeList), window, &link, control = control_] {
            // A list that is not empty always ends with a report.
            return transferTimetables(takeList(), window, link, control.get()).value();
        },
        [this](const TransferReport& report) { end(report); },
        [this](const QString&) {
            end(transferEndedEarly(UploadOutcome::Kind::TransferFailed, files_, link_));
        });
    progressTimer_.start();
    return true;
}

void BackgroundTransfer::cancel() {
    if (running_ && control_->abandonWhileReading()) {
        // Its report, should it ever come, goes to no one: the next start supersedes it.
        end(transferEndedEarly(UploadOutcome::Kind::Cancelled, files_, link_));
    }
}

void BackgroundTransfer::reportProgress() {
    const TransferProgress progress = control_->progress();
    if (progress != shown_) {
        shown_ = progress;
        emit progressed(progress);
    }
}

void BackgroundTransfer::end(const TransferReport& report) {
    if (!running_) {
        return;
    }
    progressTimer_.stop();
    running_ = false;
    emit finished(report);
}

}  // namespace tavenmori
