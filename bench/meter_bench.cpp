// The capacity meter: how long from a change of the transfer list to the meter and the rows showing the
// new check, for lists of 1, 20 and 200 copies of the worked example, each a file of its own.
//
//   bench_meter [RUNS]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "figure.h"
#include "testing/fixtures.h"
#include "ui/transfer_list/list_checker.h"
#include "ui/transfer_list/transfer_list_view.h"

namespace {

constexpr int kDefaultRuns = 9;
constexpr int kListSizes[] = {1, 20, 200};
// The longest a check may take before the benchmark gives up.
constexpr int kCheckLimitMilliseconds = 10000;

}  // namespace

int main(int argc, char* argv[]) {
    // Runs without a display unless a platform is already chosen in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // A first argument sets the number of runs per list size; a non-numeric one gives 0 from atoi
    // and is raised to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    QTemporaryDir dir;
    const int most = *std::max_element(std::begin(kListSizes), std::end(kListSizes));
    // Copies the worked example 200 times, as T0.TBL to T199.TBL; every list size takes its first
    // files from these.
    for (int i = 0; i < most; ++i) {
        if (!QFile::copy(QString::fromStdString(
                             tavenmori::test::fixturePath(tavenmori::test::kWorkedExampleTimetable)),
                         dir.filePath(QStringLiteral("T%1.TBL").arg(i)))) {
            std::fprintf(stderr, "cannot copy the worked example\n");
            return 1;
        }
    }

    QWidget window;
    auto* list = new tavenmori::TransferListView(&window);
    list->setGeometry(320, 32, 153, 214);
    auto* below = new QPushButton(&window);
    below->setGeometry(320, 256, 153, 25);
    // The checker is given a function that reads the list's paths when called and returns a
    // function yielding that copy, so a check works on the rows as they were when it started.
    auto* checker = new tavenmori::ListChecker(list, below, [list] {
        std::vector<std::string> paths;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            paths.push_back(QFile::encodeName(list->topLevelItem(row)->text(0)).toStdString());
        }
        return [paths] { return paths; };
    });
    window.show();

    std::printf("%-6s %10s %10s %10s\n", "files", "median ms", "min ms", "max ms");
    for (const int size : kListSizes) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            // Each run starts from an empty list, after waiting until its check has come or the
            // 10-second timeout has passed.
            list->clear();
            QEventLoop cleared;
            QObject::connect(checker, &tavenmori::ListChecker::checked, &cleared, &QEventLoop::quit);
            QTimer::singleShot(kCheckLimitMilliseconds, &cleared, &QEventLoop::quit);
            cleared.exec();
            // All rows but the last are added and their check awaited, so the timed change adds
            // one row to a list already checked: for size 20, 19 rows and then the 20th.
            for (int i = 0; i < size - 1; ++i) {
                new QTreeWidgetItem(list, {dir.filePath(QStringLiteral("T%1.TBL").arg(i))});
            }
            // The change measured: the last row added to a list already checked.
            QEventLoop settled;
            QObject::connect(checker, &tavenmori::ListChecker::checked, &settled, &QEventLoop::quit);
            QTimer::singleShot(kCheckLimitMilliseconds, &settled, &QEventLoop::quit);
            settled.exec();
            QEventLoop checking;
            QObject::connect(checker, &tavenmori::ListChecker::checked, &checking, &QEventLoop::quit);
            QTimer::singleShot(kCheckLimitMilliseconds, &checking, &QEventLoop::quit);
            // The timer starts before the row is added, so the figure covers the change reaching
            // the checker as well as the check and the display.
            QElapsedTimer timer;
            timer.start();
            new QTreeWidgetItem(list, {dir.filePath(QStringLiteral("T%1.TBL").arg(size - 1))});
            checking.exec();
            times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            // A check that ended by timeout shows fewer files than rows, which ends the benchmark
            // with an error.
            if (checker->shown().files.size() != static_cast<std::size_t>(size)) {
                std::fprintf(stderr, "the check of %d files did not come within the limit\n", size);
                return 1;
            }
        }
        const auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
        // runs is at least 1, so times is never empty and its median always exists.
        std::printf("%-6d %10.1f %10.1f %10.1f\n", size, tavenmori::bench::median(times).value_or(0.0),
                    *fastest, *slowest);
    }
    return 0;
}
