/*
 * Turns a TransferMessage into a QMessageBox. show runs it modally over whatever window is active,
 * which may be none.
 */
#include "ui/qt_message_sink.h"

#include <QApplication>

namespace tavenmori {

void QtMessageSink::show(const TransferMessage& message) {
    makeBox(message, QApplication::activeWindow())->exec();
}

std::unique_ptr<QMessageBox> QtMessageSink::makeBox(const TransferMessage& message, QWidget* parent) {
    const QMessageBox::Icon icon =
        message.icon == TransferMessage::Icon::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    QString text = QString::fromStdString(message.text);
    // Each CR becomes LF, so a CRLF ends up as two line breaks.
    text.replace(u'\r', u'\n');
    auto box = std::make_unique<QMessageBox>(icon, QString::fromStdString(message.title), text,
                                             QMessageBox::Ok, parent);
    // Plain text, so markup in the message shows as written.
    box->setTextFormat(Qt::PlainText);
    if (!message.detail.empty()) {
        box->setInformativeText(QString::fromStdString(message.detail));
    }
    return box;
}

}  // namespace tavenmori
