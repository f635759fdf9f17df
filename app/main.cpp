#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <memory>
#include <optional>
#include <string>

#include "common/version.h"
#include "transfer/transfer_message.h"
#include "ui/form1.h"
#include "ui/transfer/qt_message_sink.h"
#include "ui/window_memory.h"
#include "upload/device_link_choice.h"

namespace {

QCommandLineOption linkLibraryOption() {
    return {QStringLiteral("link-library"),
            QStringLiteral("Send through the device link library at PATH (an absolute path) instead of the "
                           "built-in link; $QUORVEL_LINK_LIBRARY names one too."),
            QStringLiteral("PATH")};
}

// The window's command line. Options are added here; main reads them after process().
void describeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Sends timetables (*.TBL) to a Quorvel device."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(linkLibraryOption());
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("a timetable file to put in the transfer list"),
                                 QStringLiteral("[FILE...]"));
}

std::optional<std::string> chosenLinkLibrary(const QCommandLineParser& parser) {
    const QCommandLineOption option = linkLibraryOption();
    if (!parser.isSet(option)) {
        return std::nullopt;
    }
    return QFile::encodeName(parser.value(option)).toStdString();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setOrganizationName(QStringLiteral("tavenmori"));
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

    const std::unique_ptr<tavenmori::DeviceLink> link =
        tavenmori::chooseDeviceLink(chosenLinkLibrary(parser));
    tavenmori::QtMessageSink messages;
    tavenmori::Form1 form(*link, messages);
    messages.setWindow(&form);
    tavenmori::showAsLeft(form, parser.positionalArguments(), tavenmori::userWindowSettings());
    return application.exec();
}
