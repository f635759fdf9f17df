#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace tavenmori::emu {

// The server's log, for an output that may stop being read (a pipe to a reader that is busy or gone): a
// thread of its own writes the lines, so the server never waits for its output. At most kMaxQueuedBytes
// wait to be written; lines beyond that are dropped and counted, and the count is logged once there is
// room again.
class LogLines {
  public:
    static constexpr std::size_t kMaxQueuedBytes = 64 * 1024;

    // Writes to `fd`, which stays open as long as the program runs; called once. The writer thread is
    // never joined: the LogLines lives until the program ends.
    static LogLines& start(int fd);

    // Queues one line, without its line end; a line that does not fit is dropped.
    void add(std::string line);
    // Waits at most `wait` until every line queued so far is written (or could not be): whether it was.
    bool drain(std::chrono::milliseconds wait);

  private:
    explicit LogLines(int fd) : fd_(fd) {}
    void writeLoop();

    int fd_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable written_;
    std::deque<std::string> lines_;
    std::size_t queuedBytes_ = 0;
    std::size_t dropped_ = 0;
    bool writing_ = false;
};

// An ostream whose every line goes to a LogLines, as std::endl or "\n" ends it.
class LogStream : public std::ostream {
  public:
    explicit LogStream(LogLines& lines) : std::ostream(&buffer_), buffer_(lines) {}

  private:
    class LineBuffer : public std::streambuf {
      public:
        explicit LineBuffer(LogLines& lines) : lines_(lines) {}

      protected:
        int_type overflow(int_type c) override;

      private:
        LogLines& lines_;
        std::string line_;
    };

    LineBuffer buffer_;
};

}  // namespace tavenmori::emu
