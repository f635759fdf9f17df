// The window at large sizes of work: rows added by the thousand, the threads that do its background work,
// and the system resources its watches take.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "conversion/timetable_image_layout.h"
#include "conversion/timetable_list_check.h"
#include "testing/fixtures.h"
#include "testing/named_control.h"
#include "testing/recording_message_sink.h"
#include "testing/scripted_device_link.h"
#include "transfer/transfer_progress.h"
#include "ui/browser/file_list.h"
#include "ui/form1.h"
#include "ui/shared/job_pool.h"
#include "ui/transfer_list/shared_name_delegate.h"

namespace tavenmori {
namespace {

// The longest a listing, a check or a transfer of a few thousand files may take before the test fails.
constexpr int kTimeoutMs = 10000;
// The longest a check of one file may take after a change.
constexpr int kCheckTimeoutMs = 5000;
// Enough rows that adding them at once takes several turns of the event loop.
constexpr int kManyFiles = 2500;
constexpr char kMalformedTimetable[] = "#Minami\r\n5:10 a\r\n";

// The nice value of the thread that runs a job posted to `pool`, or nothing when it did not run in time.
std::optional<int> niceValueOfAJobOn(JobPool& pool) {
    auto niceValue = std::make_shared<std::atomic<int>>(0);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    pool.post([niceValue, ran] {
        niceValue->store(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
        ran->store(true);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!*ran && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return *ran ? std::optional<int>(niceValue->load()) : std::nullopt;
}

// The inotify instances this process holds: each QFileSystemWatcher takes one.
int inotifyInstances() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:inotify") {
            ++count;
        }
    }
    return count;
}

// What the delegate draws for a cell.
class ShownNames : public SharedNameDelegate {
  public:
    using SharedNameDelegate::SharedNameDelegate;
    QString shown(const QTreeWidget& list, const QTreeWidgetItem* item) const {
        QStyleOptionViewItem option;
        option.widget = &list;
        initStyleOption(&option, list.indexFromItem(item, 0));
        return option.text;
    }
};

// A window open at a directory, with a scripted link and a recording sink.
struct OpenWindow {
    explicit OpenWindow(const QString& directory) : form(link, sink, directory) { form.show(); }
    template <typename T>
    T* control(const char* name) {
        return test::namedControl<T>(form, name);
    }

    test::ScriptedDeviceLink link;
    test::RecordingMessageSink sink;
    Form1 form;
};

}  // namespace

class WindowLiveTest : public QObject {
    Q_OBJECT

  private slots:
    // Thousands of files added at once go into the list over several turns of the event loop;
    // 「Quorvelへ転送」 pressed before they are all in sends the whole list: the transfer stops at the
    // malformed last file, which the first rows alone would not reach.
    void sendPressedWhileRowsAreInsertedSendsTheWholeList() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::filesystem::path folder = QFile::encodeName(dir.path()).toStdString();
        const std::string example = test::fixtureText(test::kWorkedExampleTimetable);
        for (int i = 0; i < kManyFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "T%05d.TBL", i);
            std::ofstream(folder / name, std::ios::binary) << example;
        }
        std::ofstream(folder / "Z.TBL", std::ios::binary) << kMalformedTimetable;
        const int files = kManyFiles + 1;

        OpenWindow window(dir.path());
        QVERIFY(QTest::qWaitForWindowExposed(&window.form));
        auto* file1 = window.control<QListWidget>("File1");
        auto* listView1 = window.control<QTreeWidget>("ListView1");
        QVERIFY(file1 && listView1);
        QTRY_COMPARE_WITH_TIMEOUT(file1->count(), files, kTimeoutMs);

        file1->selectAll();
        QTest::mouseClick(window.control<QPushButton>("Command2"), Qt::LeftButton);
        QVERIFY(listView1->topLevelItemCount() > 0);
        QVERIFY(listView1->topLevelItemCount() < files);
        QTest::mouseClick(window.control<QPushButton>("Command1"), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(window.sink.shown.size(), std::size_t{1}, kTimeoutMs);
        QCOMPARE(listView1->topLevelItemCount(), files);
        QCOMPARE(window.form.transferList().size(), std::size_t(files));
        QCOMPARE(QString::fromStdString(window.sink.shown.front().text),
                 QStringLiteral("時刻表に異常がありました。"));
        // The row the transfer stopped at is selected: the last.
        QCOMPARE(listView1->selectedItems(), QList<QTreeWidgetItem*>{listView1->topLevelItem(files - 1)});
        QVERIFY(window.link.calls.empty());
    }

    // The folders of the listed files are watched on a thread of their own: a listed file that is deleted
    // and later made again, which only the watch of its folder sees, is checked again, and watched again.
    void aListedFileMadeAgainIsCheckedAgain() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.path() + QStringLiteral("/A.TBL");
        QVERIFY(QFile::copy(QString::fromStdString(test::fixturePath(test::kWorkedExampleTimetable)), file));
        const std::vector<std::string> paths{QFile::encodeName(file).toStdString()};
        const auto totalText = [](std::size_t bytes) {
            return QString::fromStdString(byteCountText(bytes, kImageCapacity));
        };
        const QString listed = totalText(checkTimetables(paths).imageBytes);
        OpenWindow window(dir.path());
        QVERIFY(QTest::qWaitForWindowExposed(&window.form));
        auto* total = window.control<QLabel>("CapacityTotal");
        QVERIFY(total);
        window.form.addFiles(QStringList{file});
        QTRY_COMPARE_WITH_TIMEOUT(total->text(), listed, kCheckTimeoutMs);

        QVERIFY(QFile::remove(file));
        QTRY_COMPARE_WITH_TIMEOUT(total->text(), totalText(0), kCheckTimeoutMs);
        QVERIFY(QFile::copy(QString::fromStdString(test::fixturePath(test::kWorkedExampleTimetable)), file));
        QTRY_COMPARE_WITH_TIMEOUT(total->text(), listed, kCheckTimeoutMs);

        // The file made again is watched again: saving it in place, as some editors do, is seen too.
        const std::string other = test::fixtureText(test::kFirstOfTwoTimetable);
        QFile inPlace(file);
        QVERIFY(inPlace.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(inPlace.write(other.data(), static_cast<qint64>(other.size())),
                 static_cast<qint64>(other.size()));
        inPlace.close();
        QTRY_COMPARE_WITH_TIMEOUT(total->text(), totalText(checkTimetables(paths).imageBytes),
                                  kCheckTimeoutMs);
        QVERIFY(total->text() != listed);
    }

    // Once the names are counted, rows that come and go change the counts of their own names: a row added
    // with a name listed shows its folder, and so does the other; once one goes, the other no longer does.
    void sharedNamesFollowRowsThatComeAndGo() {
        QTreeWidget list;
        list.setColumnCount(2);
        list.setColumnHidden(1, true);
        ShownNames names(1, nullptr);
        auto* north =
            new QTreeWidgetItem(&list, {QStringLiteral("WEEKDAY.TBL"), QStringLiteral("/data/north/")});
        new QTreeWidgetItem(&list, {QStringLiteral("HOLIDAY.TBL"), QStringLiteral("/data/north/")});
        QCOMPARE(names.shown(list, north), QStringLiteral("WEEKDAY.TBL"));

        list.addTopLevelItems(
            {new QTreeWidgetItem({QStringLiteral("WEEKDAY.TBL"), QStringLiteral("/data/south/")}),
             new QTreeWidgetItem({QStringLiteral("OTHER.TBL"), QStringLiteral("/data/south/")})});
        QCOMPARE(names.shown(list, north), QStringLiteral("WEEKDAY.TBL — north"));
        QCOMPARE(names.shown(list, list.topLevelItem(2)), QStringLiteral("WEEKDAY.TBL — south"));
        // Moved as the list moves rows: taken out and put back.
        QTreeWidgetItem* moved = list.takeTopLevelItem(2);
        list.insertTopLevelItem(0, moved);
        QCOMPARE(names.shown(list, north), QStringLiteral("WEEKDAY.TBL — north"));
        list.model()->removeRows(0, 1);
        QCOMPARE(names.shown(list, north), QStringLiteral("WEEKDAY.TBL"));
    }

    // The shared pool's threads (listings, list checks) are nicer than the thread that posts to them, so
    // that the window's thread gets a core first; a pool of one's own keeps the poster's priority unless
    // asked.
    void sharedPoolThreadsYieldToTheWindowsThread_data() {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("niceness");
        QTest::newRow("shared pool") << true << 0;
        QTest::newRow("own pool, as nice as its poster") << false << 0;
        QTest::newRow("own pool, three steps nicer") << false << 3;
    }
    void sharedPoolThreadsYieldToTheWindowsThread() {
        QFETCH(bool, shared);
        QFETCH(int, niceness);
        const int poster = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        // A pool lives until the process ends, as its threads may outlive it: kept where the leak check
        // finds it.
        static std::array<JobPool*, 4> ownPools{};
        static std::size_t ownPoolCount = 0;
        JobPool& pool =
            shared ? JobPool::shared()
                   : *(ownPools.at(ownPoolCount++) = new JobPool(1, std::chrono::seconds(1), niceness));
        const std::optional<int> worker = niceValueOfAJobOn(pool);
        QVERIFY(worker.has_value());
        if (shared) {
            QVERIFY2(*worker > poster || poster == 19, qPrintable(QString::number(*worker)));
        } else {
            QCOMPARE(*worker, std::min(poster + niceness, 19));
        }
    }

    // Linux gives a user 128 inotify instances by default, and Qt watches by polling on the window's thread
    // once they are gone: a window takes few of them, so that another window or program still gets its own.
    void aWindowTakesFewInotifyInstances() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const int before = inotifyInstances();
        OpenWindow window(dir.path());
        QVERIFY(QTest::qWaitForWindowExposed(&window.form));
        const int taken = inotifyInstances() - before;
        QVERIFY2(taken > 0 && taken <= 128 / 4, qPrintable(QString::number(taken)));
    }
};

}  // namespace tavenmori

QTEST_MAIN(tavenmori::WindowLiveTest)
#include "window_live_qtest.moc"
