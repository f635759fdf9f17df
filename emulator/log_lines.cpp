/*
 * Takes log output off the server's thread. LogStream's buffer gathers characters into a line and
 * hands each whole line to LogLines::add(). add() queues the line under a mutex, within
 * kMaxQueuedBytes. A detached writer thread takes the whole queue at once, writes it with the lock
 * released, and then wakes drain().
 */
#include "log_lines.h"

#include <thread>

#include "system/file_descriptor.h"

namespace tavenmori::emu {

LogLines& LogLines::start(int fd) {
    // Never freed, and held here until the program ends: the writer may still be blocked on its output
    // then.
    static LogLines* const lines = new LogLines(fd);
    std::thread([] { lines->writeLoop(); }).detach();
    return *lines;
}

void LogLines::add(std::string line) {
    {
        const std::lock_guard lock(mutex_);
        // The extra byte counts the line end the writer adds.
        if (queuedBytes_ + line.size() + 1 > kMaxQueuedBytes) {
            ++dropped_;
            return;
        }
        queuedBytes_ += line.size() + 1;
        lines_.push_back(std::move(line));
    }
    queued_.notify_one();
}

bool LogLines::drain(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // Done only when the queue is empty and no batch is still being written.
    return written_.wait_for(lock, wait, [this] { return lines_.empty() && !writing_; });
}

void LogLines::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A drop count alone also wakes the writer, so it is reported.
        queued_.wait(lock, [this] { return !lines_.empty() || dropped_ > 0; });
        std::string text;
        if (dropped_ > 0) {
            text = "(" + std::to_string(dropped_) + " log lines dropped: the output was not read)\n";
            dropped_ = 0;
        }
        for (const std::string& line : lines_) {
            text.append(line).push_back('\n');
        }
        lines_.clear();
        queuedBytes_ = 0;
        // writing_ marks a batch taken from the queue but not yet written, so drain() does not
        // report done too early.
        writing_ = true;
        lock.unlock();
        // A reader that has gone takes nothing more; the server goes on without its log.
        system::writeAll(fd_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        lock.lock();
        writing_ = false;
        written_.notify_all();
    }
}

LogStream::LineBuffer::int_type LogStream::LineBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        // End-of-file is answered with a non-EOF value, which tells the stream it succeeded.
        return traits_type::not_eof(c);
    }
    const char character = traits_type::to_char_type(c);
    if (character == '\n') {
        lines_.add(std::move(line_));
        line_.clear();
    } else if (line_.size() < LogLines::kMaxQueuedBytes) {
        line_.push_back(character);
    }
    return c;
}

}  // namespace tavenmori::emu
