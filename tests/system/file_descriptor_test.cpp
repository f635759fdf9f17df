/*
 * Tests UniqueFd's ownership on real pipes and writeAll's handling of short writes, interrupted
 * writes and a vanished peer. throughInterruptedPipe sets the conditions: a 4096-byte pipe, a
 * reader thread that drains it 512 bytes at a time and sends SIGUSR1 to the writing thread after
 * each read, and a handler installed without SA_RESTART. The first WriteAll test shows that a
 * plain write is cut short under these conditions, then that writeAll still delivers every byte in
 * order.
 */
#include "system/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tavenmori::system {
namespace {

using Bytes = std::vector<std::uint8_t>;

// F_GETFD fails with EBADF on a closed descriptor.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesWhatItHoldsAndHandsItOnWhenMoved) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    {
        UniqueFd reader(ends[0]);
        UniqueFd writer(ends[1]);
        UniqueFd movedTo(std::move(writer));
        EXPECT_FALSE(writer.valid());
        EXPECT_EQ(movedTo.get(), ends[1]);
        // Move assignment closes ends[0], which reader held, and takes over ends[1].
        reader = std::move(movedTo);
        EXPECT_FALSE(isOpen(ends[0]));
        EXPECT_TRUE(isOpen(ends[1]));
        EXPECT_TRUE(reader.close());
        EXPECT_FALSE(reader.valid());
        EXPECT_FALSE(isOpen(ends[1]));
    }
    UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int fd = kept.get();
    ASSERT_TRUE(isOpen(fd));
    { const UniqueFd dropped(std::move(kept)); }
    EXPECT_FALSE(isOpen(fd));
}

// Interrupts a blocked write without restarting it: the write returns what it wrote so far, or EINTR.
class Interruptions {
  public:
    Interruptions() {
        struct sigaction action {};
        // Without a handler, SIGUSR1 would end the process; this empty one only makes the signal
        // interrupt the write.
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        // Leaving out SA_RESTART means the kernel does not restart the write after the handler, so
        // it returns short or fails with EINTR.
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &previous_);
    }
    ~Interruptions() { ::sigaction(SIGUSR1, &previous_, nullptr); }

  private:
    struct sigaction previous_ {};
};

// Writes `bytes` with `write` into a small pipe whose reader takes 512 bytes at a time and interrupts the
// writing thread after each piece; what came out of the pipe.
Bytes throughInterruptedPipe(const std::function<void(int fd, const Bytes& bytes)>& write,
                             const Bytes& bytes) {
    const Interruptions interruptions;
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd reader(ends[0]);
    UniqueFd writer(ends[1]);
    ::fcntl(writer.get(), F_SETPIPE_SZ, 4096);
    // Taken on the calling thread, which is the one that runs write, so every signal lands on the
    // writer.
    const pthread_t writing = ::pthread_self();
    Bytes received;
    std::thread reading([&] {
        std::uint8_t piece[512];
        for (;;) {
            const ssize_t n = ::read(reader.get(), piece, sizeof(piece));
            // 0 means the write end was closed, which ends the reader.
            if (n <= 0) {
                return;
            }
            received.insert(received.end(), piece, piece + n);
            ::pthread_kill(writing, SIGUSR1);
        }
    });
    write(writer.get(), bytes);
    // Closing the write end gives the reader end of file; without it, join would wait forever.
    writer.reset();
    reading.join();
    return received;
}

TEST(WriteAll, CarriesOnAfterShortAndInterruptedWrites) {
    // 512 is not a multiple of 251, so a 512-byte piece that is skipped or repeated shows up as a
    // mismatch.
    Bytes bytes(1 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    }
    // The conditions do cut a single write short.
    const Bytes once = throughInterruptedPipe(
        [](int fd, const Bytes& all) {
            [[maybe_unused]] const ssize_t written = ::write(fd, all.data(), all.size());
        },
        bytes);
    // One write returning less than everything shows the interruptions take effect.
    ASSERT_LT(once.size(), bytes.size());

    bool written = false;
    const Bytes all =
        throughInterruptedPipe([&](int fd, const Bytes& whole) { written = writeAll(fd, whole); }, bytes);
    EXPECT_TRUE(written);
    EXPECT_EQ(all, bytes);
}

TEST(WriteAll, ReportsAPeerThatWentAwayWithoutRaisingSigpipe) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    UniqueFd ours(ends[0]);
    // Closes the other end at once, leaving ours without a peer.
    UniqueFd(ends[1]).reset();

    EXPECT_FALSE(writeAll(ours.get(), Bytes(100, 0x42)));
    // EPIPE comes back as an error; a SIGPIPE would have ended the test process instead.
    EXPECT_EQ(errno, EPIPE);
}

}  // namespace
}  // namespace tavenmori::system
