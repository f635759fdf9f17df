#include <QApplication>
#include <QIcon>

#include "transfer/transfer_message.h"
#include "ui/form1.h"
#include "ui/qt_message_sink.h"
#include "upload/socket_device_link.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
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
    return application.exec();
}
