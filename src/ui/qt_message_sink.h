#pragma once

#include <QMessageBox>
#include <memory>

#include "transfer/transfer_command.h"
#include "transfer/transfer_message.h"

namespace tavenmori {

// Shows each message in a modal QMessageBox over the active window.
class QtMessageSink : public MessageSink {
  public:
    void show(const TransferMessage& message) override;

    // The box for a message: its title, its text with each CR as a line break, an OK button, the
    // critical icon or none, and the detail as informative text when there is one.
    static std::unique_ptr<QMessageBox> makeBox(const TransferMessage& message, QWidget* parent = nullptr);
};

}  // namespace tavenmori
