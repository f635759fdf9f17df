#pragma once

#include <vector>

#include "transfer/transfer_command.h"
#include "transfer/transfer_message.h"

namespace tavenmori::test {

// Keeps every message the window or the transfer would show, in order.
class RecordingMessageSink : public MessageSink {
  public:
    void show(const TransferMessage& message) override { shown.push_back(message); }
    std::vector<TransferMessage> shown;
};

}  // namespace tavenmori::test
