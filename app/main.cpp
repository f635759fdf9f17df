#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QIcon>
#include <memory>
#include <optional>
#include <string>

#include "transfer/transfer_message.h"
#include "ui/form1.h"
#include "ui/qt_message_sink.h"
#include "upload/device_link_choice.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tavenmori::kApplicationTitle));
    // The same as every window's title, so the platform adds nothing to them.
    QApplication::setApplicationDisplayName(QString::fromUtf8(tavenmori::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("tavenmori"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tavenmori")));

    QCommandLineParser arguments;
    arguments.addHelpOption();
    const QCommandLineOption linkLibrary(
        QStringLiteral("link-library"),
        QStringLiteral("Send through the device link library at PATH (an absolute path) instead of the "
                       "built-in link; $QUORVEL_LINK_LIBRARY names one too."),
        QStringLiteral("PATH"));
    arguments.addOption(linkLibrary);
    arguments.process(application);

    const std::unique_ptr<tavenmori::DeviceLink> link = tavenmori::chooseDeviceLink(
        arguments.isSet(linkLibrary)
            ? std::optional<std::string>(QFile::encodeName(arguments.value(linkLibrary)).toStdString())
            : std::nullopt);
    tavenmori::QtMessageSink messages;
    tavenmori::Form1 form(*link, messages);
    messages.setWindow(&form);
    form.show();
    return application.exec();
}
