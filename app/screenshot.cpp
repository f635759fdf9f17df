// Draws the window with a few timetables in its transfer list into a PNG, without a display.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

#include "transfer/transfer_message.h"
#include "ui/form1.h"
#include "ui/qt_message_sink.h"
#include "upload/socket_device_link.h"

namespace {

constexpr const char* kTimetables[] = {"EKIMAE.TBL", "HIGASHI.TBL", "KITA.TBL", "MINAMI.TBL", "NISHI.TBL"};
constexpr int kListed[] = {0, 2, 3};
constexpr char kContent[] = "#Ekimae\r\n6:05 15 a28 45\r\n[SAT][HOL]\r\n7:10 40\r\n";

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tavenmori::kApplicationTitle));

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/tavenmori-XXXXXX"));
    const QString folder = scratch.path() + QStringLiteral("/時刻表");
    if (!scratch.isValid() || !QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make a folder of timetables\n");
        return 1;
    }
    for (const char* name : kTimetables) {
        QFile file(folder + u'/' + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(kContent) < 0) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return 1;
        }
    }

    tavenmori::SocketDeviceLink link;
    tavenmori::QtMessageSink messages;
    tavenmori::Form1 form(link, messages, folder);
    auto* files = form.findChild<QListWidget*>(QStringLiteral("File1"));
    auto* add = form.findChild<QPushButton*>(QStringLiteral("Command2"));
    for (int row : kListed) {
        files->item(row)->setSelected(true);
    }
    add->click();
    files->clearSelection();
    files->setCurrentRow(kListed[0], QItemSelectionModel::NoUpdate);
    form.show();
    QApplication::processEvents();

    if (!form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
