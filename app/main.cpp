#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>

#include "common/version.h"
#include "transfer/transfer_message.h"
#include "ui/form1.h"
#include "ui/qt_message_sink.h"
#include "upload/socket_device_link.h"

namespace {

// The window's command line. Options are added here; main reads them after process().
void describeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Sends timetables (*.TBL) to a Quorvel device."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("a timetable file to put in the transfer list"),
                                 QStringLiteral("[FILE...]"));
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("tavenmori"));
    QCoreApplication::setApplicationVersion(
        QString::fromUtf8(tavenmori::kVersion.data(), static_cast<qsizetype>(tavenmori::kVersion.size())));
    QCommandLineParser parser;
    describeCommandLine(parser);
    {
        // --help and --version are answered here, where no display is needed; a command line with Qt's own
        // options (-platform …) is left to the window's application, which takes those out first.
        const QCoreApplication early(argc, argv);
        if (parser.parse(QCoreApplication::arguments())) {
            parser.process(QCoreApplication::arguments());
        }
    }

    QApplication application(argc, argv);
    parser.process(application);
    QApplication::setApplicationName(QString::fromUtf8(tavenmori::kApplicationTitle));
    // The same as every window's title, so the platform adds nothing to them.
    QApplication::setApplicationDisplayName(QString::fromUtf8(tavenmori::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("tavenmori"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tavenmori")));

    tavenmori::SocketDeviceLink link;
    tavenmori::QtMessageSink messages;
    tavenmori::Form1 form(link, messages);
    messages.setWindow(&form);
    form.show();
    form.addFiles(parser.positionalArguments());
    return application.exec();
}
