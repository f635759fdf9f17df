// The transfer as the window offers it: Command1 only with a list to send, Escape in the progress dialog,
// and message boxes with the platform's icons.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "testing/recording_message_sink.h"
#include "testing/scripted_device_link.h"
#include "ui/form1.h"
#include "ui/transfer/qt_message_sink.h"
#include "ui/transfer/transfer_progress_dialog.h"

namespace tavenmori {
namespace {

// Only a test that has gone wrong waits this long.
constexpr int kTimeoutMs = 10000;

constexpr char kTimetable[] = "#Kita\r\n6:05 15 a28 45\r\n";
const QString kNothingToSend =
    QStringLiteral("転送する時刻表がありません。『追加する』で一覧に加えてください。");

}  // namespace

class Form1TransferTest : public QObject {
    Q_OBJECT

  private:
    QString shownStage() const { return dialog_->findChild<QLabel*>(QStringLiteral("Stage"))->text(); }

    // Lists A.TBL, as a drop or the command line does, and waits until its row is there.
    [[nodiscard]] bool listTimetable() {
        form_->addFiles({dir_->filePath(QStringLiteral("A.TBL"))});
        return QTest::qWaitFor([this] { return listView1_->topLevelItemCount() == 1; }, kTimeoutMs);
    }

    // Presses Escape where the keyboard is: the focused control of the active window.
    static void pressEscape() {
        QWidget* keyboard = QApplication::focusWidget();
        QTest::keyClick(keyboard != nullptr ? keyboard : QApplication::activeWindow(), Qt::Key_Escape);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    test::ScriptedDeviceLink link_;
    test::RecordingMessageSink sink_;
    std::unique_ptr<Form1> form_;
    QPushButton* command1_ = nullptr;
    QTreeWidget* listView1_ = nullptr;
    TransferProgressDialog* dialog_ = nullptr;
    // Lets a scripted exchange that the device is storing end.
    std::atomic<bool> stored_{false};

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QFile file(dir_->filePath(QStringLiteral("A.TBL")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kTimetable) == qint64(sizeof kTimetable - 1));
        file.close();
        link_ = test::ScriptedDeviceLink();
        sink_.shown.clear();
        stored_ = false;
        form_ = std::make_unique<Form1>(link_, sink_, dir_->path());
        command1_ = form_->findChild<QPushButton*>(QStringLiteral("Command1"));
        listView1_ = form_->findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        dialog_ = form_->findChild<TransferProgressDialog*>(QStringLiteral("TransferProgressDialog"));
        QVERIFY(command1_ != nullptr && listView1_ != nullptr && dialog_ != nullptr);
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
    void cleanup() {
        stored_ = true;
        form_.reset();
        dir_.reset();
    }

    // Command1 is off while the list is empty, with a tooltip that says why, and on once a row is listed;
    // a transfer keeps it off, and after it Command1 follows the list again.
    void command1FollowsTheList() {
        QVERIFY(!command1_->isEnabled());
        QCOMPARE(command1_->toolTip(), kNothingToSend);
        QCOMPARE(QApplication::focusWidget(), form_->findChild<QWidget*>(QStringLiteral("Drive1")));

        QVERIFY(listTimetable());
        QVERIFY(command1_->isEnabled());
        QCOMPARE(command1_->toolTip(), QString());

        link_.replies = {"4f4b", "4f4b"};
        QTest::mouseClick(command1_, Qt::LeftButton);
        QVERIFY(!command1_->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTimeoutMs);
        QCOMPARE(sink_.shown.front().text, std::string("時刻表の転送が完了しました"));
        QVERIFY(command1_->isEnabled());

        listView1_->topLevelItem(0)->setSelected(true);
        QTest::mouseClick(form_->findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
        QCOMPARE(listView1_->topLevelItemCount(), 0);
        QVERIFY(!command1_->isEnabled());
        QCOMPARE(command1_->toolTip(), kNothingToSend);
    }

    // Escape where the keyboard is, in the progress dialog or in the window it runs for, does what 「中止」
    // does: it stops a transfer that is sending, and nothing once the device is storing the image, when
    // 「中止」 is off; the dialog never goes away by itself.
    void escapePressesStop_data() {
        QTest::addColumn<bool>("storing");
        QTest::addColumn<bool>("inWindow");  // the person went back to the window, which stays live
        QTest::newRow("sending, in the dialog") << false << false;
        QTest::newRow("sending, in the window") << false << true;
        QTest::newRow("storing, in the dialog") << true << false;
        QTest::newRow("storing, in the window") << true << true;
    }
    void escapePressesStop() {
        QFETCH(bool, storing);
        QFETCH(bool, inWindow);
        QVERIFY(listTimetable());
        // The data exchange runs until it is stopped or, once the device has taken every byte, for 20,000
        // turns of a millisecond or more, which the test cuts short once it has pressed Escape.
        link_.replies = {"4f4b", "4f4b"};
        std::vector<std::int32_t> dataExchange(storing ? 20000 : 1, link_status::kRunning);
        if (storing) {
            dataExchange.push_back(link_status::kCompleted);
        }
        link_.exchanges = {{link_status::kCompleted}, dataExchange};
        link_.progress = storing ? ExchangeProgress{100, 100} : ExchangeProgress{11, 0};
        link_.onCall = [this](const std::string& call) {
            if (call.starts_with("GetServerStatus") && !stored_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        const QString stage =
            storing ? QStringLiteral("Quorvelが時刻表を保存しています") : QStringLiteral("送信中…");
        QTest::mouseClick(command1_, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(shownStage(), stage, kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(dialog_), kTimeoutMs);
        auto* stop = dialog_->findChild<QPushButton*>(QStringLiteral("Stop"));
        QCOMPARE(stop->isEnabled(), !storing);
        if (inWindow) {
            form_->activateWindow();
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(form_.get()),
                                      kTimeoutMs);
        }

        pressEscape();
        QVERIFY(dialog_->isVisible());
        if (storing) {
            QCOMPARE(shownStage(), stage);
            QVERIFY(sink_.shown.empty());
            stored_ = true;
            QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTimeoutMs);
            QCOMPARE(sink_.shown.front().text, std::string("時刻表の転送が完了しました"));
        } else {
            QCOMPARE(shownStage(), QStringLiteral("中止しています…"));
            QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTimeoutMs);
            QCOMPARE(sink_.shown.front().text, std::string("転送を中止しました。"));
        }
        QVERIFY(!dialog_->isVisible());
    }

    // Each outcome's box has the platform's icon for it: information when the transfer ended as asked,
    // a warning when the input can be put right, an error when the link or the device failed.
    void boxIconFollowsTheOutcome_data() {
        using Kind = UploadOutcome::Kind;
        QTest::addColumn<int>("kind");  // an outcome of the upload, or -1 for a timetable error, -2 too large
        QTest::addColumn<int>("icon");
        QTest::newRow("completed") << int(Kind::Completed) << int(QMessageBox::Information);
        QTest::newRow("cancelled") << int(Kind::Cancelled) << int(QMessageBox::Information);
        QTest::newRow("malformed timetable") << -1 << int(QMessageBox::Critical);
        QTest::newRow("list too large") << -2 << int(QMessageBox::Warning);
        QTest::newRow("device out of memory") << int(Kind::DeviceOutOfMemory) << int(QMessageBox::Critical);
        QTest::newRow("link busy") << int(Kind::LinkBusy) << int(QMessageBox::Warning);
        QTest::newRow("connect failed") << int(Kind::ConnectFailed) << int(QMessageBox::Critical);
        QTest::newRow("transfer failed") << int(Kind::TransferFailed) << int(QMessageBox::Critical);
    }
    void boxIconFollowsTheOutcome() {
        QFETCH(int, kind);
        QFETCH(int, icon);
        const TransferMessage message =
            kind == -1   ? timetableErrorMessage({.code = TimetableErrorCode::NoMinute, .path = "/d/A.TBL"})
            : kind == -2 ? listTooLargeMessage({.imageBytes = 20002})
                         : uploadMessage({UploadOutcome::Kind(kind), 0, {}}, {});
        const std::unique_ptr<QMessageBox> box = QtMessageSink::makeBox(message, form_.get());
        QCOMPARE(int(box->icon()), icon);
    }
};

}  // namespace tavenmori

QTEST_MAIN(tavenmori::Form1TransferTest)
#include "form1_transfer_qtest.moc"
