#pragma once

#include <cstddef>
#include <optional>
#include <ostream>

#include "timetable_store.h"
#include "upload/link_protocol.h"

namespace tavenmori::emu {

// The emulated device's timetable applet. An announce exchange (command 1, then the 16-bit length)
// reserves room for an image; the data exchange that follows (command 2, then the bytes) must carry
// exactly that many bytes, intact, forming an image that decodes. Only then is the image stored.
class TimetableApplet {
  public:
    TimetableApplet(std::size_t memoryBytes, const TimetableStore& store, std::ostream& log)
        : memoryBytes_(memoryBytes), store_(store), log_(log) {}

    // Forgets an announced length: the link changed hands or was initialized.
    void reset() { announced_.reset(); }
    std::optional<std::size_t> announcedLength() const { return announced_; }

    // The applet's answer, numbered as the exchange.
    link_protocol::ExchangeResult handle(const link_protocol::Exchange& exchange);

  private:
    link_protocol::ExchangeResult answer(const link_protocol::Exchange& exchange);
    link_protocol::ExchangeResult announce(const link_protocol::Exchange& exchange);
    link_protocol::ExchangeResult receiveImage(const link_protocol::Exchange& exchange);

    std::size_t memoryBytes_;
    const TimetableStore& store_;
    std::ostream& log_;
    std::optional<std::size_t> announced_;
};

}  // namespace tavenmori::emu
