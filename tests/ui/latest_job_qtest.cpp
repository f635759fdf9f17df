#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "ui/shared/latest_job.h"

namespace tavenmori {
namespace {

constexpr int kTimeoutMs = 5000;
constexpr char kChildVariable[] = "TAVENMORI_LATEST_JOB_CHILD";

// Waits on a pool thread until `release`, or the end of the bound that keeps a failing test from hanging.
void waitFor(const std::atomic<bool>& release) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!release && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class LatestJobTest : public QObject {
    Q_OBJECT

  private slots:
    // A running job is told to stop when a newer one starts; a job superseded before it started never starts;
    // only the latest result is handed over.
    void supersededJobsStopOrNeverStart() {
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto toldToStop = std::make_shared<std::atomic<int>>(0);
        auto neverStarted = std::make_shared<std::atomic<bool>>(false);
        std::vector<int> delivered;
        LatestJob<int> jobs;
        using Job = LatestJob<int>;
        // These ignore their stop, as a call stuck in the system does, and take every place.
        auto started = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < Job::kMaxRunning; ++i) {
            jobs.start(
                [release, toldToStop, started, i](std::stop_token stop) {
                    ++*started;
                    waitFor(*release);
                    *toldToStop += stop.stop_requested() ? 1 : 0;
                    return i;
                },
                [&](int result) { delivered.push_back(result); });
            QTRY_COMPARE_WITH_TIMEOUT(started->load(), i + 1, kTimeoutMs);
        }
        jobs.start([neverStarted] { return neverStarted->exchange(true) ? -1 : -2; },
                   [&](int result) { delivered.push_back(result); });
        jobs.start([] { return 99; }, [&](int result) { delivered.push_back(result); });
        *release = true;
        QTRY_COMPARE_WITH_TIMEOUT(delivered, std::vector<int>{99}, kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(toldToStop->load(), Job::kMaxRunning, kTimeoutMs);
        QTest::qWait(50);
        QVERIFY(!neverStarted->load());
        QCOMPARE(delivered, std::vector<int>{99});
    }

    void exceptionBecomesAFailure() {
        QString failure;
        bool done = false;
        LatestJob<int> jobs;
        jobs.start([]() -> int { throw std::runtime_error("no memory for the list"); },
                   [&](int) { done = true; }, [&](const QString& what) { failure = what; });
        QTRY_COMPARE_WITH_TIMEOUT(failure, QStringLiteral("no memory for the list"), kTimeoutMs);
        QVERIFY(!done);
    }

    // A job stuck in a call (the seam: it waits until released) neither holds the thread that goes
    // without it nor hands its result to anyone.
    void goingWithoutAStuckJobDoesNotWait() {
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto started = std::make_shared<std::atomic<bool>>(false);
        bool delivered = false;
        auto jobs = std::make_unique<LatestJob<int>>();
        jobs->start(
            [release, started] {
                *started = true;
                waitFor(*release);
                return 1;
            },
            [&](int) { delivered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(started->load(), kTimeoutMs);
        const auto before = std::chrono::steady_clock::now();
        jobs.reset();
        QVERIFY(std::chrono::steady_clock::now() - before < std::chrono::milliseconds(100));
        *release = true;
        QTest::qWait(50);
        QVERIFY(!delivered);
    }

    // The process ends at once although a job of the window's pool is stuck in a call that never returns
    // (Qt's own pool would be waited for as the application goes).
    void processEndsWithAJobStuck() {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("leaveAJobStuck")});
        QVERIFY(child.waitForStarted(kTimeoutMs));
        QByteArray output;
        while (!output.contains("PASS   : tavenmori::LatestJobTest::leaveAJobStuck()") &&
               child.waitForReadyRead(kTimeoutMs)) {
            output += child.readAllStandardOutput();
        }
        QVERIFY2(output.contains("leaveAJobStuck()"), output.constData());
        QElapsedTimer sinceStuck;
        sinceStuck.start();
        const bool ended = child.waitForFinished(kTimeoutMs);
        if (!ended) {
            child.kill();
            child.waitForFinished(kTimeoutMs);
        }
        QVERIFY(ended);
        QVERIFY2(sinceStuck.elapsed() < 1000, qPrintable(QString::number(sinceStuck.elapsed())));
        QCOMPARE(child.exitCode(), 0);
    }

    // Run by processEndsWithAJobStuck in a child process only.
    void leaveAJobStuck() {
        if (qEnvironmentVariableIsEmpty(kChildVariable)) {
            QSKIP("run as a child of processEndsWithAJobStuck");
        }
        static LatestJob<int> jobs;
        static std::atomic<bool> never{false};
        static std::atomic<bool> started{false};
        jobs.start(
            [] {
                started = true;
                for (;;) {
                    never.wait(false);
                }
                return 0;
            },
            [](int) {});
        QTRY_VERIFY_WITH_TIMEOUT(started.load(), kTimeoutMs);
    }
};

}  // namespace
}  // namespace tavenmori

QTEST_MAIN(tavenmori::LatestJobTest)
#include "latest_job_qtest.moc"
