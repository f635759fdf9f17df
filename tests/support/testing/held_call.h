#pragma once

#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tavenmori::test {

// Stands for a system call that a mount that hangs holds: `hold` waits until `release`, on whichever thread
// calls it, and notes which thread that was. Bounded, so that a failing test ends rather than hangs.
class HeldCall {
  public:
    void hold() {
        heldOn_ = QThread::currentThread();
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
        returned_ = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }
    // The thread held, once one is.
    QThread* heldOn() const { return heldOn_; }
    // Whether the call comes to be held on a thread other than this one, and this thread's event loop
    // turns meanwhile.
    [[nodiscard]] bool heldElsewhereWhileThisThreadTurns(int timeoutMs) const {
        if (!QTest::qWaitFor([this] { return heldOn_ != nullptr; }, timeoutMs) ||
            heldOn_ == QThread::currentThread()) {
            return false;
        }
        bool turned = false;
        QTimer::singleShot(0, [&turned] { turned = true; });
        return QTest::qWaitFor([&turned] { return turned; }, timeoutMs);
    }
    bool returned() const { return returned_; }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    std::atomic<QThread*> heldOn_{nullptr};
    std::atomic<bool> returned_{false};
};

}  // namespace tavenmori::test
