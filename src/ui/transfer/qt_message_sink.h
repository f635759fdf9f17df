#pragma once

#include <QMessageBox>
#include <QPointer>
#include <memory>

#include "transfer/transfer_command.h"
#include "transfer/transfer_message.h"

namespace tavenmori {

// Shows each message in a modal QMessageBox over the window it belongs to.
class QtMessageSink : public MessageSink {
  public:
    // The boxes open over `window`, whichever window is active; with none they open on their own.
    void setWindow(QWidget* window) { window_ = window; }

    void show(const TransferMessage& message) override;

    // The box for a message: its title, its text with each CR as a line break, an OK button, the
    // platform's information, warning or critical icon as the message has it, and the detail as informative
    // text when there is one; all in the window's Japanese typeface, and as wide as its longest line where
    // the screen allows.
    static std::unique_ptr<QMessageBox> makeBox(const TransferMessage& message, QWidget* parent = nullptr);

  private:
    QPointer<QWidget> window_;
};

}  // namespace tavenmori
