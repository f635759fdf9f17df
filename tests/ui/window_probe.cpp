// The window as the program opens it (remembered between runs, files of the command line added), on a real
// display, answering on standard output what a script driving it from outside asks on standard input:
//   places   each control's geometry, the window's size and whether ListView1 shows the folder column
//   rows     File1's folder and each row with its mark, once every row is marked
//   close    closes the window, as its close button does; so does the end of standard input
// Each answer ends with a line "end". "ready" is printed once the window is shown and its files listed.
#include <QApplication>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

#include <unistd.h>

#include "testing/recording_message_sink.h"
#include "testing/scripted_device_link.h"
#include "ui/browser/file_list.h"
#include "ui/form1.h"
#include "ui/window_memory.h"

namespace {

using tavenmori::Form1;

void say(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

void tellPlaces(const Form1& form) {
    say(QStringLiteral("window %1 %2").arg(form.width()).arg(form.height()));
    for (const char* name : {"Command1", "Drive1", "Label1", "Frame1", "Dir1", "File1", "Label2", "ListView1",
                             "Command2", "Command3", "CapacityMeter"}) {
        const QRect at = form.findChild<QWidget*>(QString::fromLatin1(name))->geometry();
        say(QStringLiteral("%1 %2 %3 %4 %5")
                .arg(QLatin1String(name))
                .arg(at.x())
                .arg(at.y())
                .arg(at.width())
                .arg(at.height()));
    }
    const auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    say(QStringLiteral("folderColumn %1")
            .arg(list->isColumnHidden(1) ? QStringLiteral("hidden") : QStringLiteral("shown")));
}

// Answers once every row is marked.
void tellRows(const Form1& form) {
    const auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->icon(0).isNull()) {
            QTimer::singleShot(50, &form, [&form] { tellRows(form); });
            return;
        }
    }
    say(QStringLiteral("folder ") +
        form.findChild<tavenmori::FileList*>(QStringLiteral("File1"))->directory());
    const QImage error =
        list->style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, list).pixmap(16).toImage();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        say(QStringLiteral("row %1 %2 %3")
                .arg(item->icon(0).pixmap(16).toImage() == error ? QStringLiteral("error")
                                                                 : QStringLiteral("ok"),
                     item->text(0), item->text(1)));
    }
    say(QStringLiteral("end"));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tavenmori"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavenmori"));

    tavenmori::test::ScriptedDeviceLink link;
    tavenmori::test::RecordingMessageSink messages;
    Form1 form(link, messages);
    tavenmori::showAsLeft(form, QApplication::arguments().mid(1), tavenmori::userWindowSettings());

    QObject::connect(
        form.findChild<tavenmori::FileList*>(QStringLiteral("File1")), &tavenmori::FileList::directoryListed,
        &form, [] { say(QStringLiteral("ready")); }, Qt::SingleShotConnection);

    QByteArray pending;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &form, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            commands.setEnabled(false);
            form.close();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "places") {
                tellPlaces(form);
                say(QStringLiteral("end"));
            } else if (line == "rows") {
                tellRows(form);
            } else if (line == "close") {
                form.close();
            }
        }
    });
    return application.exec();
}
