/*
 * Tests how a filesystem path becomes a Unix socket address, and how connecting to it fails
 * without a listener and succeeds once one exists. They check the errno left on each failure, and
 * which descriptor flags a connected socket ends up with.
 */
#include "system/unix_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "testing/temporary_directory.h"

namespace tavenmori::system {
namespace {

TEST(UnixSocketAddress, HoldsPathsUpToTheLimitAndRefusesLongerOrEmptyOnes) {
    // A path of exactly kMaxUnixSocketPathBytes must still be accepted, and sun_path must hold it
    // null-terminated so it can be read back as a C string.
    const std::string longest(kMaxUnixSocketPathBytes, 'p');
    const auto address = unixSocketAddress(longest);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->sun_family, AF_UNIX);
    EXPECT_EQ(std::string(address->sun_path), longest);

    EXPECT_FALSE(unixSocketAddress(longest + "p"));
    EXPECT_FALSE(unixSocketAddress(""));
    errno = 0;
    // One byte over the limit is refused before any socket is tried, and the caller learns why
    // through errno.
    EXPECT_FALSE(connectUnixSocket(longest + "p"));
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(ConnectUnixSocket, ConnectsWhereSomeoneListensOnly) {
    test::TemporaryDirectory directory;
    const std::string path = (directory.path() / "link.sock").string();
    // Nothing exists at the path yet, so the connect fails with ENOENT.
    EXPECT_FALSE(connectUnixSocket(path));
    EXPECT_EQ(errno, ENOENT);

    const UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = unixSocketAddress(path);
    ASSERT_TRUE(address);
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)), 0);
    ASSERT_EQ(::listen(listening.get(), 1), 0);

    const UniqueFd connected = connectUnixSocket(path, SOCK_NONBLOCK);
    ASSERT_TRUE(connected);
    EXPECT_NE(::fcntl(connected.get(), F_GETFL) & O_NONBLOCK, 0);
    // Only SOCK_NONBLOCK was asked for, yet close-on-exec is set as well.
    EXPECT_NE(::fcntl(connected.get(), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace tavenmori::system
