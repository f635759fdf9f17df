#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/emulator_process.h"
#include "support/fixtures.h"
#include "ui/form1.h"
#include "ui/qt_message_sink.h"
#include "upload/socket_device_link.h"

namespace tavenmori {

namespace fs = std::filesystem;

// The window against a real link server: the button sends the listed files to quorvel-emu, which
// stores the image, and the real message box tells the outcome.
class Form1EmulatorTest : public QObject {
    Q_OBJECT

  private slots:
    void command1SendsTheListToTheEmulator() {
        test::TemporaryDirectory directory;
        const fs::path tables = directory.path() / "tables";
        const fs::path data = directory.path() / "data";
        fs::create_directories(tables);
        const std::string socket = (directory.path() / "link.sock").string();
        // File1 lists them in this order, which the image of the two keeps.
        for (const std::string_view name : {test::kFirstOfTwoTimetable, test::kSecondOfTwoTimetable}) {
            fs::copy_file(test::fixturePath(name), tables / name);
        }

        test::EmulatorProcess server({"--socket", socket, "--data-dir", data.string()}, socket,
                                     directory.path() / "emu.log");
        QVERIFY2(server.started(), server.output().c_str());

        SocketDeviceLink link(socket);
        QtMessageSink messages;
        Form1 form(link, messages, QString::fromStdString(tables.string()));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* file1 = form.findChild<QListWidget*>(QStringLiteral("File1"));
        // File1 is filled off the window's thread.
        QTRY_COMPARE(file1->count(), 2);
        file1->selectAll();
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
        QCOMPARE(form.transferList().size(), std::size_t{2});

        // The box is modal: read it and press OK from the event loop it runs.
        QStringList shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.append(box->text());
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(20);
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        closer.stop();
        QCOMPARE(shown, QStringList{QStringLiteral("時刻表の転送が完了しました")});

        std::ifstream stored(data / "timetable.bin", std::ios::binary);
        QVERIFY(stored.is_open());
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stored), {}};
        QCOMPARE(bytes, test::twoFileImage());

        QCOMPARE(server.stop().value_or(-1), 0);
    }
};

}  // namespace tavenmori

QTEST_MAIN(tavenmori::Form1EmulatorTest)
#include "form1_emulator_qtest.moc"
