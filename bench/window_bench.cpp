// The window: start to first paint and peak memory of a fresh process, and how long the event loop is
// blocked while the file list fills from a directory of 20,000 files of which 2,000 are timetables.
//
//   bench_window startup [RUNS]     each run starts this program anew and waits for it
//   bench_window directory [RUNS]   switches Dir1 into the large directory and back RUNS times
//   bench_window upload [RUNS]      sends a full image through a paced quorvel-emu RUNS times
//   bench_window rows [RUNS]        adds 10,000 files, removes a row, moves rows, previews and sends them
//   bench_window storm [RUNS]       100 files created and deleted a second beside listed files and in File1
//
// rows and storm print, beside each longest block of the event loop, the window thread's CPU time in it: on
// a machine whose cores other processes hold, the rest of the block is time the thread waited for a core.
// With TAVENMORI_SLOW_EVENTS set, each event that takes 8 ms or more is printed with its receiver and the
// thread's CPU time in it.
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "conversion/timetable_image_layout.h"
#include "conversion/timetable_list_check.h"
#include "figure.h"
#include "machine_stalls.h"
#include "preview/file_preview.h"
#include "testing/emulator_process.h"
#include "testing/fixtures.h"
#include "testing/recording_message_sink.h"
#include "timetable_set.h"
#include "ui/form1.h"
#include "ui/preview/wrapped_lines_view.h"
#include "upload/socket_device_link.h"

extern char** environ;

namespace {

constexpr char kSlowEventsVariable[] = "TAVENMORI_SLOW_EVENTS";

using namespace tavenmori;

constexpr double kTargetStartMilliseconds = 300;
constexpr double kTargetPeakMegabytes = 80;
// One frame at 60 Hz.
// One frame: no block of the event loop may be noticed.
constexpr double kTargetBlockMilliseconds = 16;
constexpr int kDefaultRuns = 5;

constexpr int kDirectoryFiles = 20000;
constexpr int kTimetableFiles = 2000;
constexpr int kTickMilliseconds = 5;
// How long the window is watched once File1 has filled: the paints that follow.
constexpr int kWatchMilliseconds = 300;
// The longest a listing may take before the benchmark gives up.
constexpr int kListingLimitMilliseconds = 10000;
// The window stays up this long after its first paint, so the peak includes a settled window.
constexpr int kSettleMilliseconds = 300;

using bench::monotonicNanoseconds;

// CPU time the calling thread has used: what a block of its event loop cost it, apart from the time it
// waited for a core that other processes held.
std::int64_t threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// CPU time of the calling thread, in the program and in the kernel: what the listing costs, apart
// from waiting for a busy machine.
struct CpuMilliseconds {
    double user = 0;
    double system = 0;
};

CpuMilliseconds threadCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto milliseconds = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return {milliseconds(usage.ru_utime), milliseconds(usage.ru_stime)};
}

// Calls `painted` once, when the first paint pass of the window has finished.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(std::function<void()> painted) : painted_(std::move(painted)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint) {
            seen_ = true;
            // Queued behind the rest of this paint pass.
            QTimer::singleShot(0, this, [this] { painted_(); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> painted_;
    bool seen_ = false;
};

std::string noServerSocket(const test::TemporaryDirectory& directory) {
    return (directory.path() / "link.sock").string();
}

// The child of `startup`: opens the window, prints how long after the parent's spawn (and after main's
// start) its first paint ended, and exits.
int startupChild(std::int64_t spawnedAt, std::int64_t mainAt) {
    int argc = 1;
    char name[] = "bench_window";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    const test::TemporaryDirectory directory;
    SocketDeviceLink link(noServerSocket(directory));
    test::RecordingMessageSink messages;
    std::int64_t paintedAt = 0;
    FirstPaint firstPaint([&] {
        paintedAt = monotonicNanoseconds();
        QTimer::singleShot(kSettleMilliseconds, &application, &QApplication::quit);
    });
    application.installEventFilter(&firstPaint);
    Form1 form(link, messages, QStringLiteral(TAVENMORI_SOURCE_DIR "/samples"));
    form.show();
    application.exec();
    std::printf("%.3f %.3f\n", (paintedAt - spawnedAt) / 1e6, (paintedAt - mainAt) / 1e6);
    return paintedAt != 0 ? 0 : 1;
}

int startup(const char* self, int runs) {
    std::vector<double> fromSpawn;
    std::vector<double> fromMain;
    std::vector<double> peakMegabytes;
    for (int run = 0; run < runs; ++run) {
        const test::TemporaryDirectory directory;
        const auto outputPath = directory.path() / "output";
        const std::string spawnedAt = std::to_string(monotonicNanoseconds());
        char* argv[] = {const_cast<char*>(self), const_cast<char*>("startup-child"),
                        const_cast<char*>(spawnedAt.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT,
                                         0600);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            std::fprintf(stderr, "bench_window: cannot start %s\n", self);
            return 1;
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "bench_window: the window did not paint\n");
            return 1;
        }
        std::ifstream output(outputPath);
        double spawnMs = 0;
        double mainMs = 0;
        output >> spawnMs >> mainMs;
        const double megabytes = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
        std::printf("run %d: start to first paint %.1f ms (main to first paint %.1f ms), peak RSS %.1f MB\n",
                    run + 1, spawnMs, mainMs, megabytes);
        fromSpawn.push_back(spawnMs);
        fromMain.push_back(mainMs);
        peakMegabytes.push_back(megabytes);
    }
    std::printf("median over %d runs: main to first paint %.1f ms\n", runs,
                bench::median(fromMain).value_or(0));
    bench::report(
        {"window, process start to first paint", bench::median(fromSpawn), kTargetStartMilliseconds, "ms"});
    bench::report({"window, peak memory (RSS)", bench::median(peakMegabytes), kTargetPeakMegabytes, "MB"});
    return 0;
}

bool makeLargeDirectory(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    static const char* const kOtherEndings[] = {".TXT", ".csv", ".TBL.BAK", ".dat", ".TB", ".log"};
    for (int i = 0; i < kDirectoryFiles; ++i) {
        char name[32];
        if (i % (kDirectoryFiles / kTimetableFiles) == 0) {
            std::snprintf(name, sizeof name, "LINE%05d%s", i, i % 4 == 0 ? ".tbl" : ".TBL");
        } else {
            std::snprintf(name, sizeof name, "FILE%05d%s", i, kOtherEndings[i % std::size(kOtherEndings)]);
        }
        std::ofstream file(path / name);
        if (!file) {
            return false;
        }
    }
    return true;
}

QTreeWidgetItem* itemWithText(QTreeWidget* tree, const QString& text) {
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if ((*it)->text(0) == text) {
            return *it;
        }
    }
    return nullptr;
}

// Runs the window's event loop until `done` holds, or at most `limitMilliseconds`, and tells whether it
// holds. Not QTest::qWait or qWaitFor: between their passes they sleep for up to 10 ms, a block of their own.
bool runEventLoopUntil(const std::function<bool()>& done, int limitMilliseconds) {
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(limitMilliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    check.start(1);
    loop.exec();
    return done();
}

// Shows the window and waits until it is on the screen; whether it came.
bool shown(Form1& form) {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "bench_window: the window was not shown\n");
        return false;
    }
    return true;
}

// With TAVENMORI_SLOW_EVENTS set: the events handled since the last tick of the event loop's watch, to tell
// what a long gap between two ticks held when no one event was long (several events in one turn).
struct HandledEvent {
    std::string what;  // the event's type and receiver
    double wallMilliseconds = 0;
    double cpuMilliseconds = 0;
};
std::vector<HandledEvent>& eventsSinceTick() {
    static std::vector<HandledEvent> events;
    return events;
}
constexpr qint64 kExplainedGapMilliseconds = 24;

// Prints the longest of the events that a gap of `gap` ms held, and forgets them.
void explainGap(qint64 gap, double cpuMilliseconds) {
    std::vector<HandledEvent>& events = eventsSinceTick();
    if (gap >= kExplainedGapMilliseconds) {
        std::sort(events.begin(), events.end(), [](const HandledEvent& a, const HandledEvent& b) {
            return a.wallMilliseconds > b.wallMilliseconds;
        });
        double wall = 0;
        double cpu = 0;
        for (const HandledEvent& event : events) {
            wall += event.wallMilliseconds;
            cpu += event.cpuMilliseconds;
        }
        std::fprintf(
            stderr,
            "long gap: %lld ms (thread CPU %.1f ms): %zu events took %.1f ms (CPU %.1f ms); longest:\n",
            static_cast<long long>(gap), cpuMilliseconds, events.size(), wall, cpu);
        for (std::size_t i = 0; i < events.size() && i < 6; ++i) {
            std::fprintf(stderr, "    %.1f ms (CPU %.1f ms) %s\n", events[i].wallMilliseconds,
                         events[i].cpuMilliseconds, events[i].what.c_str());
        }
    }
    events.clear();
}

// The longest time between two ticks of a 5 ms timer since the last restart: how long input would have
// waited. With it, the longest gap with the times its cores stood still taken out (the window's own block,
// and its waits for a busy core), and the CPU time the window's thread used in that gap (on a machine whose
// cores other processes hold, the rest of it is time the thread waited for a core).
class EventLoopWatch {
  public:
    explicit EventLoopWatch(const bench::MachineStalls& stalls) : stalls_(stalls) {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const std::int64_t now = monotonicNanoseconds();
            const std::int64_t cpuNow = threadCpuNanoseconds();
            if (explaining_) {
                explainGap((now - last_) / 1'000'000, static_cast<double>(cpuNow - lastCpu_) / 1e6);
            }
            // The gap began on the core the thread ran on at the last tick, whose clock wakes it from its
            // wait; it may have been woken onto the other core, which then had to run for it.
            const int core = sched_getcpu();
            gaps_.push_back({last_, now, cpuNow - lastCpu_, lastCore_, core});
            last_ = now;
            lastCpu_ = cpuNow;
            lastCore_ = core;
        });
        restart();
        timer_.start(kTickMilliseconds);
    }
    void restart() {
        last_ = monotonicNanoseconds();
        lastCpu_ = threadCpuNanoseconds();
        lastCore_ = sched_getcpu();
        gaps_.clear();
    }
    double longest() const {
        std::int64_t longest = 0;
        for (const Gap& gap : gaps_) {
            longest = std::max(longest, gap.end - gap.start);
        }
        return static_cast<double>(longest) / 1e6;
    }
    // The longest gap less the time within it that the machine stood still, and the window thread's CPU
    // time in that gap (near the gap's own time when the thread worked through it, near nothing when it
    // waited), in milliseconds.
    struct Own {
        double own = 0;
        double cpu = 0;
    };
    Own longestOwn() const {
        std::int64_t own = 0;
        std::int64_t cpu = 0;
        for (const Gap& gap : gaps_) {
            const std::int64_t gapOwn =
                gap.end - gap.start - stalls_.stalledWithin({gap.startCore, gap.endCore}, gap.start, gap.end);
            if (gapOwn > own) {
                own = gapOwn;
                cpu = gap.cpu;
            }
        }
        return {static_cast<double>(own) / 1e6, static_cast<double>(cpu) / 1e6};
    }

  private:
    struct Gap {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int64_t cpu = 0;
        int startCore = -1;
        int endCore = -1;
    };

    const bench::MachineStalls& stalls_;
    QTimer timer_;
    std::int64_t last_ = 0;
    std::int64_t lastCpu_ = 0;
    int lastCore_ = -1;
    std::vector<Gap> gaps_;
    bool explaining_ = std::getenv(kSlowEventsVariable) != nullptr;
};

// The blocks of one case over its runs: the longest gap between ticks (what a person would have felt on
// this machine), the longest less the time the machine stood still (the window's own block), and the
// window thread's CPU time in the latter.
struct Blocks {
    std::vector<double> wall;
    std::vector<double> own;
    std::vector<double> cpu;

    void record(const EventLoopWatch& watch) {
        const EventLoopWatch::Own longestOwn = watch.longestOwn();
        wall.push_back(watch.longest());
        own.push_back(longestOwn.own);
        cpu.push_back(longestOwn.cpu);
    }
};

double worst(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// The median and the worst of each, against the target.
void reportBlocks(const std::string& name, const Blocks& blocks) {
    bench::report({name + ", longest block", bench::median(blocks.wall), kTargetBlockMilliseconds, "ms"});
    bench::report({name + ", worst of those blocks", worst(blocks.wall), kTargetBlockMilliseconds, "ms"});
    bench::report({name + ", longest block less the machine's stalls", bench::median(blocks.own),
                   kTargetBlockMilliseconds, "ms"});
    bench::report({name + ", worst of those blocks less the machine's stalls", worst(blocks.own),
                   kTargetBlockMilliseconds, "ms"});
    std::printf(
        "CPU %s: window thread's CPU time in the longest block less the stalls, median %.1f ms, worst %.1f "
        "ms\n",
        name.c_str(), bench::median(blocks.cpu).value_or(0), worst(blocks.cpu));
}

// How long the window's event loop went without a tick while it did nothing: the timer's and the machine's
// own noise at that moment, with and without the machine's stalls.
void printIdle(const EventLoopWatch& watch, int milliseconds) {
    std::printf(
        "idle: longest gap between %d ms ticks %.0f ms over %d ms, %.1f ms less the machine's stalls\n",
        kTickMilliseconds, watch.longest(), milliseconds, watch.longestOwn().own);
}

int directory(int runs, const bench::MachineStalls& stalls) {
    const test::TemporaryDirectory root;
    const auto large = root.path() / "many";
    if (!makeLargeDirectory(large)) {
        std::fprintf(stderr, "bench_window: cannot write %s\n", large.c_str());
        return 1;
    }
    SocketDeviceLink link(noServerSocket(root));
    test::RecordingMessageSink messages;
    Form1 form(link, messages, QString::fromStdString(root.path().string()));
    if (!shown(form)) {
        return 1;
    }
    auto* dir1 = form.findChild<QTreeWidget*>(QStringLiteral("Dir1"));
    auto* file1 = form.findChild<QListWidget*>(QStringLiteral("File1"));
    if (dir1 == nullptr || file1 == nullptr) {
        std::fprintf(stderr, "bench_window: Dir1 or File1 is missing\n");
        return 1;
    }
    // The lists fill off the window's thread: the start directory must be listed before the first switch.
    if (!runEventLoopUntil([&] { return itemWithText(dir1, QStringLiteral("many")) != nullptr; },
                           kListingLimitMilliseconds)) {
        std::fprintf(stderr, "bench_window: Dir1 did not list the start directory\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    EventLoopWatch loop(stalls);
    // Watches the window until `done` holds and for a while after, for the paints that follow; whether
    // `done` held.
    const auto watch = [&](const std::function<bool()>& done) {
        loop.restart();
        const bool reached = runEventLoopUntil(done, kListingLimitMilliseconds);
        runEventLoopUntil([] { return false; }, kWatchMilliseconds);
        return reached;
    };

    watch([] { return true; });
    printIdle(loop, kWatchMilliseconds);
    // Entering a directory as the user does: select it in Dir1 and press Enter.
    const auto enter = [&](QTreeWidgetItem* item) {
        dir1->setCurrentItem(item);
        QTest::keyClick(dir1, Qt::Key_Return);
    };
    Blocks blocks;
    for (int run = 0; run < runs; ++run) {
        QTreeWidgetItem* many = itemWithText(dir1, QStringLiteral("many"));
        if (many == nullptr) {
            std::fprintf(stderr, "bench_window: Dir1 does not show the large directory\n");
            return 1;
        }
        qint64 enteredAt = 0;
        qint64 enterMilliseconds = 0;
        CpuMilliseconds enterCpu;
        QTimer::singleShot(kTickMilliseconds * 4, &form, [&] {
            const qint64 before = clock.elapsed();
            const CpuMilliseconds cpuBefore = threadCpuMilliseconds();
            enter(many);
            const CpuMilliseconds cpuAfter = threadCpuMilliseconds();
            enterCpu = {cpuAfter.user - cpuBefore.user, cpuAfter.system - cpuBefore.system};
            enteredAt = clock.elapsed();
            enterMilliseconds = enteredAt - before;
        });
        qint64 filledAt = 0;
        const bool filled = watch([&] {
            if (filledAt == 0 && file1->count() == kTimetableFiles) {
                filledAt = clock.elapsed();
            }
            return filledAt != 0;
        });
        if (!filled) {
            std::fprintf(stderr, "bench_window: File1 lists %d files, not %d\n", file1->count(),
                         kTimetableFiles);
            return 1;
        }
        std::printf(
            "run %d: File1 lists %d files %lld ms after the switch; longest event-loop block %.0f ms (%.1f "
            "ms "
            "less the machine's stalls);",
            run + 1, file1->count(), static_cast<long long>(filledAt - enteredAt), loop.longest(),
            loop.longestOwn().own);
        std::printf(" the switch itself took %lld ms (CPU: %.1f ms in the program, %.1f ms in the kernel)\n",
                    static_cast<long long>(enterMilliseconds), enterCpu.user, enterCpu.system);
        blocks.record(loop);
        // Back up to where the window started, by the directory list's parent entry.
        many = itemWithText(dir1, QStringLiteral("many"));
        if (many == nullptr || many->parent() == nullptr) {
            std::fprintf(stderr, "bench_window: Dir1 shows no parent of the large directory\n");
            return 1;
        }
        enter(many->parent());
        // The start directory holds no timetables.
        if (!watch([&] { return file1->count() == 0; })) {
            std::fprintf(stderr, "bench_window: did not return from the large directory\n");
            return 1;
        }
    }
    reportBlocks("window, File1 fills (20,000 files, 2,000 timetables)", blocks);
    return 0;
}

constexpr const char* kUploadBaud = "115200";
constexpr int kUploadTimeoutMilliseconds = 60000;
constexpr int kIdleWatchMilliseconds = 1750;

// Presses Command1 with a full image's timetables listed, as the user does, and watches the event loop from
// the press until the outcome's message, RUNS times.
int upload(int runs, const bench::MachineStalls& stalls) {
    const test::TemporaryDirectory root;
    const auto tables = root.path() / "tables";
    std::filesystem::create_directories(tables);
    const auto set = bench::writeFullImageTimetables(tables);
    if (!set) {
        std::fprintf(stderr, "bench_window: %s\n", set.error().reason.c_str());
        return 1;
    }
    const std::string socket = (root.path() / "link.sock").string();
    const auto data = root.path() / "data";
    test::EmulatorProcess server({"--socket", socket, "--data-dir", data.string(), "--baud", kUploadBaud},
                                 socket, root.path() / "emu.log");
    if (!server.started()) {
        std::fprintf(stderr, "bench_window: quorvel-emu did not start: %s\n", server.output().c_str());
        return 1;
    }
    SocketDeviceLink link(socket);
    test::RecordingMessageSink messages;
    Form1 form(link, messages, QString::fromStdString(tables.string()));
    if (!shown(form)) {
        return 1;
    }
    auto* file1 = form.findChild<QListWidget*>(QStringLiteral("File1"));
    // File1 is filled off the window's thread.
    runEventLoopUntil([&] { return std::size_t(file1->count()) >= set.value().paths.size(); },
                      kUploadTimeoutMilliseconds);
    file1->selectAll();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
    if (form.transferList().size() != set.value().paths.size()) {
        std::fprintf(stderr, "bench_window: %zu files listed, not %zu\n", form.transferList().size(),
                     set.value().paths.size());
        return 1;
    }
    const std::string completed =
        uploadMessage({UploadOutcome::Kind::Completed, 0, {}}, UploadContext{}).text;
    const auto image = set.value().image.view();
    // The timer's own noise: the same watch over a window that does nothing for as long as an upload takes.
    EventLoopWatch watch(stalls);
    runEventLoopUntil([] { return false; }, kIdleWatchMilliseconds);
    printIdle(watch, kIdleWatchMilliseconds);
    Blocks blocks;
    for (int run = 0; run < runs; ++run) {
        messages.shown.clear();
        std::filesystem::remove(data / "timetable.bin");
        QElapsedTimer took;
        took.start();
        watch.restart();
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        const bool ended =
            runEventLoopUntil([&] { return !messages.shown.empty(); }, kUploadTimeoutMilliseconds);
        if (!ended || messages.shown.size() != 1 || messages.shown.front().text != completed) {
            std::fprintf(stderr, "bench_window: the upload did not complete\n");
            return 1;
        }
        std::ifstream stored(data / "timetable.bin", std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(stored), {}};
        if (!std::equal(bytes.begin(), bytes.end(), image.begin(), image.end(),
                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
            std::fprintf(stderr, "bench_window: the device did not store the image sent\n");
            return 1;
        }
        blocks.record(watch);
        std::printf(
            "run %d: %zu-byte image at %s baud in %lld ms; longest event-loop block %.0f ms (%.1f ms less "
            "the machine's stalls)\n",
            run + 1, image.size(), kUploadBaud, static_cast<long long>(took.elapsed()), watch.longest(),
            watch.longestOwn().own);
    }
    reportBlocks("window, a paced full-image upload", blocks);
    return 0;
}

constexpr int kManyRows = 10000;
// The longest the meter may take to settle after a change of 10,000 rows before the benchmark gives up.
constexpr int kSettleLimitMilliseconds = 60000;
constexpr int kStormMilliseconds = 5000;
constexpr int kStormPeriodMilliseconds = 10;  // one creation and one deletion: 100 of each a second
constexpr int kStormListedFiles = 20;

// The total the window shows for a list whose image takes `imageBytes`.
QString totalText(std::size_t imageBytes) {
    const QLocale japanese(QLocale::Japanese);
    return QStringLiteral("%1 / %2 バイト")
        .arg(japanese.toString(static_cast<qulonglong>(imageBytes)),
             japanese.toString(static_cast<qulonglong>(kImageCapacity)));
}

std::size_t expectedImageBytes(const std::vector<std::string>& paths) {
    return checkTimetables(paths).imageBytes;
}

std::vector<std::string> listedPaths(const Form1& form) {
    std::vector<std::string> paths;
    for (const TransferEntry& entry : form.transferList()) {
        paths.push_back(entry.path());
    }
    return paths;
}

// Sends the drag of `rows` of `list` and its drop above row `before`, as a user's drag does.
void dragRows(QTreeWidget* list, const QList<int>& rows, int before) {
    QModelIndexList indexes;
    for (int row : rows) {
        indexes.append(list->model()->index(row, 0));
    }
    std::unique_ptr<QMimeData> data(list->model()->mimeData(indexes));
    // QTreeWidget's own data carries no rows of ours: the view adds them.
    list->scrollToItem(list->topLevelItem(before));
    const QRect rect = list->visualRect(list->model()->index(before, 0));
    const QPoint at(rect.center().x(), rect.top() + 1);
    QWidget* viewport = list->viewport();
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent dropped(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &dropped);
}

// Writes `count` copies of the worked example into `folder`, each named `prefix` and its number.
void writeExampleCopies(const std::filesystem::path& folder, const char* prefix, int count) {
    const std::string example = test::fixtureText(test::kWorkedExampleTimetable);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%05d.TBL", prefix, i);
        std::ofstream(folder / name, std::ios::binary) << example;
    }
}

// 10,000 timetables: added at once, one row removed, rows moved, the whole list previewed and sent; for
// each, the longest block of the event loop until the window shows the outcome (the meter's total, the
// preview's last line, the message).
int rows(int runs, const bench::MachineStalls& stalls) {
    const test::TemporaryDirectory root;
    const auto tables = root.path() / "tables";
    std::filesystem::create_directories(tables);
    writeExampleCopies(tables, "T", kManyRows);
    SocketDeviceLink link(noServerSocket(root));
    test::RecordingMessageSink messages;
    Form1 form(link, messages, QString::fromStdString(tables.string()));
    if (!shown(form)) {
        return 1;
    }
    auto* file1 = form.findChild<QListWidget*>(QStringLiteral("File1"));
    auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    auto* total = form.findChild<QLabel*>(QStringLiteral("CapacityTotal"));
    if (!runEventLoopUntil([&] { return file1->count() == kManyRows; }, kSettleLimitMilliseconds)) {
        std::fprintf(stderr, "bench_window: File1 lists %d files, not %d\n", file1->count(), kManyRows);
        return 1;
    }
    EventLoopWatch watch(stalls);
    struct Case {
        const char* name;
        Blocks blocks;
    };
    std::vector<Case> cases = {{"add 10,000 files", {}},
                               {"remove one row of 10,000", {}},
                               {"move 100 rows of 10,000", {}},
                               {"preview the whole list", {}},
                               {"send 10,000 rows", {}}};
    // Watches from `act` until `done` holds; the longest block, or nothing when it never held.
    const auto measure = [&](Case& measured, const std::function<void()>& act,
                             const std::function<bool()>& done) {
        runEventLoopUntil([] { return false; }, kWatchMilliseconds);
        watch.restart();
        if (std::getenv(kSlowEventsVariable) != nullptr) {
            std::fprintf(stderr, "%s:\n", measured.name);
        }
        act();
        const bool reached = runEventLoopUntil(done, kSettleLimitMilliseconds);
        runEventLoopUntil([] { return false; }, kWatchMilliseconds);
        if (!reached) {
            std::fprintf(stderr, "bench_window: %s did not settle\n", measured.name);
            return false;
        }
        measured.blocks.record(watch);
        return true;
    };
    auto* command2 = form.findChild<QPushButton*>(QStringLiteral("Command2"));
    auto* command3 = form.findChild<QPushButton*>(QStringLiteral("Command3"));
    auto* command1 = form.findChild<QPushButton*>(QStringLiteral("Command1"));
    // Every file is the same, so the totals do not depend on which row goes.
    std::vector<std::string> allPaths;
    for (const auto& entry : std::filesystem::directory_iterator(tables)) {
        allPaths.push_back(entry.path().string());
    }
    const QString allTotal = totalText(expectedImageBytes(allPaths));
    allPaths.pop_back();
    const QString lessOneTotal = totalText(expectedImageBytes(allPaths));
    // The timer's own noise, on this machine at this moment: the same watch over a window that does nothing.
    watch.restart();
    runEventLoopUntil([] { return false; }, kIdleWatchMilliseconds);
    printIdle(watch, kIdleWatchMilliseconds);
    for (int run = 0; run < runs; ++run) {
        // Emptied as the user does, by selecting every row and removing them.
        list->selectAll();
        QTest::mouseClick(command3, Qt::LeftButton);
        if (!runEventLoopUntil(
                [&] { return list->topLevelItemCount() == 0 && total->text() == totalText(0); },
                kSettleLimitMilliseconds)) {
            std::fprintf(stderr, "bench_window: the list was not emptied\n");
            return 1;
        }
        file1->selectAll();
        if (!measure(
                cases[0], [&] { QTest::mouseClick(command2, Qt::LeftButton); },
                [&] {
                    // The rows are marked a few hundred a turn after the total is shown.
                    return total->text() == allTotal && list->topLevelItemCount() == kManyRows &&
                           !list->topLevelItem(kManyRows - 1)->toolTip(0).isEmpty();
                })) {
            return 1;
        }
        // The row marks settled with the meter: the last row's tooltip names its file.
        const QTreeWidgetItem* last = list->topLevelItem(kManyRows - 1);
        if (list->topLevelItemCount() != kManyRows || last->icon(0).isNull() ||
            !last->toolTip(0).contains(QStringLiteral("T09999.TBL"))) {
            std::fprintf(stderr, "bench_window: the rows are not marked\n");
            return 1;
        }
        list->clearSelection();
        list->topLevelItem(kManyRows / 2)->setSelected(true);
        if (!measure(
                cases[1], [&] { QTest::mouseClick(command3, Qt::LeftButton); },
                [&] {
                    return list->topLevelItemCount() == kManyRows - 1 && total->text() == lessOneTotal;
                })) {
            return 1;
        }
        QList<int> moved;
        for (int row = 0; row < 100; ++row) {
            moved.append(row);
        }
        const QString firstName = list->topLevelItem(0)->text(0);
        if (!measure(
                cases[2], [&] { dragRows(list, moved, kManyRows / 2); },
                [&] {
                    return list->topLevelItem(0)->text(0) != firstName && total->text() == lessOneTotal;
                })) {
            return 1;
        }
        const std::vector<std::string> paths = listedPaths(form);
        const QString lastLine = QString::fromStdString(timetablePreviewLines(paths.back()).back());
        WrappedLinesView* preview = nullptr;
        if (!measure(
                cases[3],
                [&] {
                    emit list->customContextMenuRequested(QPoint(5, 5));
                    auto* menu = list->findChild<QMenu*>();
                    for (QAction* action : menu->actions()) {
                        if (action->text() == QStringLiteral("一覧全体をプレビュー")) {
                            action->trigger();
                        }
                    }
                    menu->close();
                },
                [&] {
                    if (preview == nullptr) {
                        preview = form.findChild<WrappedLinesView*>(QStringLiteral("PreviewText"));
                    }
                    return preview != nullptr && !preview->lines().isEmpty() &&
                           preview->lines().back() == lastLine;
                })) {
            return 1;
        }
        preview->window()->close();
        messages.shown.clear();
        if (!measure(
                cases[4], [&] { QTest::mouseClick(command1, Qt::LeftButton); },
                [&] { return !messages.shown.empty(); })) {
            return 1;
        }
        std::printf("run %d:", run + 1);
        for (const Case& measured : cases) {
            std::printf(" %s %.0f ms (%.1f ms less the machine's stalls, with %.1f ms of thread CPU);",
                        measured.name, measured.blocks.wall.back(), measured.blocks.own.back(),
                        measured.blocks.cpu.back());
        }
        std::printf("\n");
    }
    for (const Case& measured : cases) {
        reportBlocks(std::string("window, 10,000 rows, ") + measured.name, measured.blocks);
    }
    return 0;
}

// Files created and deleted 100 times a second in the folder that holds the listed files and that File1
// shows, while one listed file is rewritten; the longest block during the storm, and the time from its end
// until the meter shows the right total.
int storm(int runs, const bench::MachineStalls& stalls) {
    const test::TemporaryDirectory root;
    const auto folder = root.path() / "busy";
    std::filesystem::create_directories(folder);
    writeExampleCopies(folder, "L", kStormListedFiles);
    const std::string example = test::fixtureText(test::kWorkedExampleTimetable);
    SocketDeviceLink link(noServerSocket(root));
    test::RecordingMessageSink messages;
    Form1 form(link, messages, QString::fromStdString(folder.string()));
    if (!shown(form)) {
        return 1;
    }
    auto* file1 = form.findChild<QListWidget*>(QStringLiteral("File1"));
    auto* total = form.findChild<QLabel*>(QStringLiteral("CapacityTotal"));
    if (!runEventLoopUntil([&] { return file1->count() == kStormListedFiles; }, kSettleLimitMilliseconds)) {
        std::fprintf(stderr, "bench_window: File1 lists %d files\n", file1->count());
        return 1;
    }
    file1->selectAll();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
    const std::vector<std::string> paths = listedPaths(form);
    EventLoopWatch watch(stalls);
    // The same watch over the same window while the folder is quiet: the timer's own noise.
    runEventLoopUntil([] { return false; }, kWatchMilliseconds);
    watch.restart();
    runEventLoopUntil([] { return false; }, kStormMilliseconds);
    printIdle(watch, kStormMilliseconds);
    Blocks blocks;
    std::vector<double> settles;
    for (int run = 0; run < runs; ++run) {
        std::atomic<bool> stop{false};
        // Each run leaves the rewritten file one departure line longer.
        const std::string rewritten = example + std::string(static_cast<std::size_t>(run) + 1, '\n') +
                                      "23:0" + std::to_string(run % 10) + "\r\n";
        std::thread storming([&] {
            for (int i = 0; !stop; ++i) {
                const auto created = folder / ("S" + std::to_string(i) + (i % 2 == 0 ? ".TBL" : ".tmp"));
                std::ofstream(created) << "x";
                if (i >= 1) {
                    std::filesystem::remove(folder /
                                            ("S" + std::to_string(i - 1) + (i % 2 == 1 ? ".TBL" : ".tmp")));
                }
                if (i == kStormMilliseconds / kStormPeriodMilliseconds / 2) {
                    std::ofstream(paths.front(), std::ios::binary | std::ios::trunc) << rewritten;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(kStormPeriodMilliseconds));
            }
        });
        watch.restart();
        runEventLoopUntil([] { return false; }, kStormMilliseconds);
        stop = true;
        storming.join();
        blocks.record(watch);
        const QString expected = totalText(expectedImageBytes(paths));
        QElapsedTimer settle;
        settle.start();
        if (!runEventLoopUntil([&] { return total->text() == expected; }, kSettleLimitMilliseconds)) {
            std::fprintf(stderr, "bench_window: the meter did not settle after the storm\n");
            return 1;
        }
        settles.push_back(static_cast<double>(settle.elapsed()));
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with("S")) {
                std::filesystem::remove(entry.path());
            }
        }
        runEventLoopUntil([] { return false; }, kWatchMilliseconds);
        std::printf(
            "run %d: %d s of storm, longest event-loop block %.0f ms (%.1f ms less the machine's stalls, "
            "with %.1f ms of thread CPU); meter right %.0f ms after it\n",
            run + 1, kStormMilliseconds / 1000, blocks.wall.back(), blocks.own.back(), blocks.cpu.back(),
            settles.back());
    }
    reportBlocks("window, a storm of 100 files a second", blocks);
    bench::report({"window, meter right after the storm ends (worst)", worst(settles), 1000, "ms"});
    return 0;
}

}  // namespace

// With this variable set, every event that takes 8 ms or more is printed with its receiver: the way to find
// what blocks the event loop.
class SlowEventLog : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        // Only the window's thread: the threads with event loops of their own (the folder watches) would
        // share the log with it.
        if (!logging_ || QThread::currentThread() != thread()) {
            return QApplication::notify(receiver, event);
        }
        // Named before the event is handled: the event may delete its receiver (a deferred delete, a close).
        const int type = event->type();
        const char* const receiverClass = receiver->metaObject()->className();
        const QString receiverName = receiver->objectName();
        const QObject* parent = receiver->parent();
        const char* const parentClass = parent != nullptr ? parent->metaObject()->className() : "-";
        const std::int64_t cpuBefore = threadCpuNanoseconds();
        QElapsedTimer timer;
        timer.start();
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const qint64 nanoseconds = timer.nsecsElapsed();
        const double cpuMilliseconds = (threadCpuNanoseconds() - cpuBefore) / 1e6;
        const std::string what = "type " + std::to_string(type) + ", to " + receiverClass + " \"" +
                                 receiverName.toStdString() + "\" in " + parentClass;
        if (nanoseconds >= kSlowEventMilliseconds * 1'000'000) {
            std::fprintf(stderr, "slow event: %lld ms (thread CPU %.1f ms), %s\n",
                         static_cast<long long>(nanoseconds / 1'000'000), cpuMilliseconds, what.c_str());
        }
        // Events handled within another are counted in it.
        if (depth_ == 0) {
            eventsSinceTick().push_back({what, nanoseconds / 1e6, cpuMilliseconds});
        }
        return handled;
    }

  private:
    static constexpr qint64 kSlowEventMilliseconds = 8;
    int depth_ = 0;
    bool logging_ = std::getenv(kSlowEventsVariable) != nullptr;
};

int main(int argc, char** argv) {
    const std::int64_t mainAt = monotonicNanoseconds();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup-child" && argc > 2) {
        return startupChild(std::atoll(argv[2]), mainAt);
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRuns;
    if (mode == "startup") {
        return startup("/proc/self/exe", runs);
    }
    if (mode == "directory" || mode == "upload" || mode == "rows" || mode == "storm") {
        SlowEventLog application(argc, argv);
        const bench::MachineStalls stalls;
        if (!stalls.realTime()) {
            std::printf(
                "the machine's stalls are watched at normal priority: a busy core counts as a stall\n");
        }
        if (mode == "rows") {
            return rows(runs, stalls);
        }
        if (mode == "storm") {
            return storm(runs, stalls);
        }
        return mode == "directory" ? directory(runs, stalls) : upload(runs, stalls);
    }
    std::fprintf(stderr, "usage: bench_window startup|directory|upload|rows|storm [RUNS]\n");
    return 2;
}
