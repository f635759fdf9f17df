/*
 * Drives the main window against a real emulator server started in a temporary directory. Each
 * test lists timetable files from a tables folder, selects them, adds them with one button and
 * sends them with the other, then waits for the one message that reports the outcome. The tests
 * check what the server stored in its data folder: the expected image, or the earlier image still
 * unchanged after a send that was ended. The transfer runs on a worker thread, so every check
 * polls the event loop with a timeout. init and cleanup give each test a fresh directory, link and
 * environment, and tear them down form first, server and directory last.
 */
#include <signal.h>

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "testing/emulator_process.h"
#include "testing/fixtures.h"
#include "testing/recording_message_sink.h"
#include "ui/form1.h"
#include "ui/transfer/background_transfer.h"
#include "ui/transfer/qt_message_sink.h"
#include "ui/transfer/transfer_progress_dialog.h"
#include "upload/applet_protocol.h"
#include "upload/device_link_choice.h"
#include "upload/socket_device_link.h"

namespace tavenmori {

namespace fs = std::filesystem;

namespace {

// Every wait of a transfer ends within the link's bounds; only a test that has gone wrong waits this long.
constexpr int kTransferTimeoutMs = 30000;
// Bound on waiting for the file list, which fills off the window's thread.
constexpr int kListingTimeoutMs = 5000;

// Reads a whole file as bytes; a missing file gives an empty vector, which the cases that expect
// nothing stored compare against.
std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace

// The window against a real link server: the button sends the listed files to quorvel-emu, on a worker
// thread, and one message tells the outcome, however the transfer ends.
class Form1EmulatorTest : public QObject {
    Q_OBJECT

  private:
    // The window lists timetables from this folder; init creates it.
    fs::path tables() const { return directory_->path() / "tables"; }
    // The server's data folder, where a completed transfer leaves timetable.bin.
    fs::path data() const { return directory_->path() / "data"; }
    // Socket path shared by the server, the built-in link and the link library, through its
    // environment variable.
    std::string socket() const { return (directory_->path() / "link.sock").string(); }

    // Starts the server on this test's socket and data folder with extra options; assigning
    // server_ ends any server that was already running.
    [[nodiscard]] bool startServer(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"--socket", socket(), "--data-dir", data().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        server_ =
            std::make_unique<test::EmulatorProcess>(arguments, socket(), directory_->path() / "emu.log");
        return server_->started();
    }

    // Opens the window at the tables, lists the named files and sends them.
    [[nodiscard]] bool openAndSend(MessageSink& messages, const QStringList& names) {
        // Each call makes a new window on the current link_, so useLinkLibrary must run before
        // this call for the library to be used.
        form_ = std::make_unique<Form1>(*link_, messages, QString::fromStdString(tables().string()));
        form_->show();
        if (!QTest::qWaitForWindowExposed(form_.get())) {
            return false;
        }
        // File1 holds the listed timetables; Command2 and Command1 below are the window's own
        // buttons.
        auto* file1 = form_->findChild<QListWidget*>(QStringLiteral("File1"));
        // File1 is filled off the window's thread.
        if (!QTest::qWaitFor([&] { return file1->count() >= names.size(); }, kListingTimeoutMs)) {
            qWarning() << "File1 was not filled";
            return false;
        }
        for (const QString& name : names) {
            // Each name must match exactly one item, or the send would carry the wrong files.
            const auto found = file1->findItems(name, Qt::MatchExactly);
            if (found.size() != 1) {
                qWarning() << name << "is not listed";
                return false;
            }
            found.front()->setSelected(true);
        }
        // Command2 moves the selection into the transfer list; the size check makes sure every
        // selected name made it in before sending.
        QTest::mouseClick(form_->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
        if (form_->transferList().size() != std::size_t(names.size())) {
            return false;
        }
        // Command1 starts the transfer and returns at once; the outcome is awaited by the caller.
        QTest::mouseClick(form_->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        return true;
    }

    // Whether a client that comes next finds the link free at once.
    [[nodiscard]] bool linkIsFree() const {
        // A second client: ConnectServer returns 1 on success, and the state read after it must be
        // free.
        SocketDeviceLink next(socket());
        const bool free = next.ConnectServer() == 1 && next.GetCommunicationState() == applet::kStateFree;
        // Disconnects so that this probe does not itself hold the link.
        next.DisConnectServer();
        return free;
    }

    // The link the program chooses when $QUORVEL_LINK_LIBRARY names our own link library.
    void useLinkLibrary() {
        ::setenv(kLinkLibraryVariable, TAVENMORI_QUORVEL_LINK, 1);
        ::setenv("QUORVEL_LINK_SOCKET", socket().c_str(), 1);
        // With no choice passed, the link is picked from the environment just set, so it goes
        // through the named library to this socket.
        link_ = chooseDeviceLink(std::nullopt);
    }

    std::unique_ptr<test::TemporaryDirectory> directory_;
    std::unique_ptr<test::EmulatorProcess> server_;
    std::unique_ptr<DeviceLink> link_;
    std::unique_ptr<Form1> form_;

  private slots:
    // Runs before each test: a fresh directory and tables folder, and the built-in socket link as
    // the default.
    void init() {
        directory_ = std::make_unique<test::TemporaryDirectory>();
        fs::create_directories(tables());
        link_ = std::make_unique<SocketDeviceLink>(socket());
    }
    // Runs after each test: the form goes before the link it was built on, the environment is
    // cleared so the next test starts on the built-in link, and the server stops before its
    // directory is removed.
    void cleanup() {
        form_.reset();
        link_.reset();
        ::unsetenv(kLinkLibraryVariable);
        ::unsetenv("QUORVEL_LINK_SOCKET");
        server_.reset();
        directory_.reset();
    }

    // The real message box: it is modal, so it is read and closed from the event loop it runs.
    void command1SendsTheListToTheEmulator() {
        // File1 lists them in this order, which the image of the two keeps.
        for (const std::string_view name : {test::kFirstOfTwoTimetable, test::kSecondOfTwoTimetable}) {
            // Fixtures are copied into the tables folder that the window lists.
            fs::copy_file(test::fixturePath(name), tables() / name);
        }
        QVERIFY2(startServer({}), server_->output().c_str());
        QStringList shown;
        // Polls every 20 ms for the modal box, records its text and clicks Ok, since the box
        // blocks in its own event loop.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.append(box->text());
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(20);
        QtMessageSink messages;
        QVERIFY(openAndSend(messages, {QString::fromUtf8(test::kFirstOfTwoTimetable.data()),
                                       QString::fromUtf8(test::kSecondOfTwoTimetable.data())}));
        // Waits until exactly the completion text has been shown, and only once.
        QTRY_COMPARE_WITH_TIMEOUT(shown, QStringList{QStringLiteral("時刻表の転送が完了しました")},
                                  kTransferTimeoutMs);
        closer.stop();
        // The stored image must match the fixture image of the two files in list order.
        QCOMPARE(readFile(data() / "timetable.bin"), test::twoFileImage());
        // A missing exit code becomes -1, so a server that did not exit cleanly fails.
        QCOMPARE(server_->stop().value_or(-1), 0);
    }

    // A paced transfer of a long timetable, ended while the device takes its bytes: by 「中止」, by closing
    // the window, or by the server's death. One message tells it; the device keeps what it had.
    void endedWhileSending_data() {
        // how chooses the way the send is ended, message is the one text expected, windowStays
        // tells whether the window stays open, and throughLibrary chooses the link library over
        // the built-in link.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("windowStays");
        QTest::addColumn<bool>("throughLibrary");
        QTest::newRow("中止") << "stop"
                              << "転送を中止しました。" << true << false;
        QTest::newRow("window closed") << "close"
                                       << "転送を中止しました。" << false << false;
        QTest::newRow("server killed") << "kill"
                                       << "データ転送に失敗しました。\rFlag =3\rSTR  = " << true << false;
        QTest::newRow("中止 through the link library") << "stop"
                                                       << "転送を中止しました。" << true << true;
    }
    // Each row runs the same paced send and ends it a different way.
    void endedWhileSending() {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QFETCH(bool, windowStays);
        QFETCH(bool, throughLibrary);
        if (throughLibrary) {
            useLinkLibrary();
        }
        // A long timetable, so at 2,400 baud the transfer is still sending when it is ended.
        std::ofstream(tables() / "LONG.TBL", std::ios::binary) << test::longTimetableText();
        // Puts a known earlier image in the data folder, so the check at the end can show the
        // device kept it.
        const std::vector<std::uint8_t> kept = test::workedExampleImage();
        fs::create_directories(data());
        std::ofstream(data() / "timetable.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(kept.data()), std::streamsize(kept.size()));
        QVERIFY2(startServer({"--baud", "2400"}), server_->output().c_str());

        test::RecordingMessageSink messages;
        QVERIFY(openAndSend(messages, {QStringLiteral("LONG.TBL")}));
        // The dialog and its bar are found by object name; the bar's maximum must equal the long
        // image's size and its value must have moved before the send is ended.
        auto* dialog = form_->findChild<TransferProgressDialog*>(QStringLiteral("TransferProgressDialog"));
        auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("Progress"));
        // The device's progress reaches the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(
            dialog->isVisible() && bar->maximum() == int(test::kLongTimetableImageBytes) && bar->value() > 0,
            kTransferTimeoutMs);
        // No message may appear while the transfer is still running.
        QVERIFY(messages.shown.empty());

        // Set up before ending the send, so that a finished signal sent at once is counted.
        QSignalSpy ended(form_->findChild<BackgroundTransfer*>(), &BackgroundTransfer::finished);
        if (how == QStringLiteral("stop")) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Stop")), Qt::LeftButton);
        } else if (how == QStringLiteral("close")) {
            // close() returns false while the transfer runs; the row still expects the window to
            // be gone once the transfer ends.
            QVERIFY(!form_->close());
        } else {
            // SIGKILL leaves the link no chance to close cleanly, which the expected status 3 in
            // the message reflects.
            QCOMPARE(::kill(server_->pid(), SIGKILL), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(messages.shown.size(), std::size_t{1}, kTransferTimeoutMs);
        QCOMPARE(QString::fromStdString(messages.shown.front().text), message);
        QTRY_COMPARE(form_->isVisible(), windowStays);
        QVERIFY(!dialog->isVisible());
        // After a kill no server is left, so the link cannot be probed.
        if (how != QStringLiteral("kill")) {
            QVERIFY(linkIsFree());
        }
        // Whichever way the send ended, the earlier image is unchanged.
        QCOMPARE(readFile(data() / "timetable.bin"), kept);
        // The transfer said once that it ended; what it queued before is handled, and nothing more comes.
        QVERIFY(!ended.isEmpty() || ended.wait(kTransferTimeoutMs));
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(messages.shown.size(), std::size_t{1});
    }

    // The window sends through the link library the environment names as through the built-in link, and
    // tells each outcome in the same words.
    void sendsThroughTheLinkLibraryNamedByTheEnvironment_data() {
        // serverOptions holding just "no server" means no server is started; holdTheLink makes
        // another client hold the link first; stored is the image expected afterwards, empty when
        // none.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("serverOptions");
        QTest::addColumn<bool>("holdTheLink");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("stored");
        const auto bytes = [](const std::vector<std::uint8_t>& image) {
            return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
        };
        const QString worked = QString::fromUtf8(test::kWorkedExampleTimetable.data());
        const QStringList two = {QString::fromUtf8(test::kFirstOfTwoTimetable.data()),
                                 QString::fromUtf8(test::kSecondOfTwoTimetable.data())};
        QTest::newRow("one file") << QStringList{worked} << QStringList{} << false
                                  << "時刻表の転送が完了しました" << bytes(test::workedExampleImage());
        QTest::newRow("several files")
            << two << QStringList{} << false << "時刻表の転送が完了しました" << bytes(test::twoFileImage());
        // A memory limit of 10 passed to the server makes it refuse the two-file image, so nothing
        // is stored.
        QTest::newRow("out of memory")
            << two << QStringList{"--memory", "10"} << false
            << "Quorvel側でメモリを確保できませんでした。 転送を中止します" << QByteArray();
        // The link is held by another client, so the send finds it busy and stores nothing.
        QTest::newRow("busy") << two << QStringList{} << true << "サーバーが使用中です。" << QByteArray();
        QTest::newRow("no server") << two << QStringList{"no server"} << false
                                   << "サーバーの接続に失敗しました。" << QByteArray();
    }
    void sendsThroughTheLinkLibraryNamedByTheEnvironment() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, serverOptions);
        QFETCH(bool, holdTheLink);
        QFETCH(QString, message);
        QFETCH(QByteArray, stored);
        for (const QString& name : files) {
            fs::copy_file(test::fixturePath(name.toStdString()), tables() / name.toStdString());
        }
        // Any other list of options is passed to a started server, including an empty list.
        if (serverOptions != QStringList{"no server"}) {
            std::vector<std::string> options;
            for (const QString& option : serverOptions) {
                options.push_back(option.toStdString());
            }
            QVERIFY2(startServer(options), server_->output().c_str());
        }
        // Constructed in every row, but it connects only when the row holds the link; it then
        // keeps the link until the test returns.
        SocketDeviceLink holder(socket());
        if (holdTheLink) {
            QCOMPARE(holder.ConnectServer(), std::int16_t{1});
            QCOMPARE(holder.GetCommunicationState(), applet::kStateFree);
        }
        // Chosen after the server starts and before the window opens, so the window is given the
        // library link.
        useLinkLibrary();
        test::RecordingMessageSink messages;
        QVERIFY(openAndSend(messages, files));
        QTRY_COMPARE_WITH_TIMEOUT(messages.shown.size(), std::size_t{1}, kTransferTimeoutMs);
        QCOMPARE(QString::fromStdString(messages.shown.front().text), message);
        // A missing file reads as empty, which equals the empty QByteArray expected when nothing
        // is stored.
        const std::vector<std::uint8_t> image = readFile(data() / "timetable.bin");
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())), stored);
    }
};

}  // namespace tavenmori

// QTEST_MAIN creates the QApplication that the windows and the modal box need, then runs every
// private slot as a test.
QTEST_MAIN(tavenmori::Form1EmulatorTest)
#include "form1_emulator_qtest.moc"
