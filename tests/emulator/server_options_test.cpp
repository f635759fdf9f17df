#include "server_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavenmori::emu {
namespace {

using Arguments = std::vector<std::string_view>;

TEST(ServerOptions, DefaultsComeFromTheEnvironment) {
    ::setenv("QUORVEL_LINK_SOCKET", "/run/test/link.sock", 1);
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    const auto parsed = parseServerOptions(Arguments{});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed.value().socketPath, "/run/test/link.sock");
    EXPECT_EQ(parsed.value().dataDir, "/data/home/quorvel-emu");
    EXPECT_EQ(parsed.value().memoryBytes, 20001U);
    EXPECT_EQ(parsed.value().baud, 0U);
    EXPECT_FALSE(parsed.value().dropAfterPackets || parsed.value().stall || parsed.value().reply);

    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(parseServerOptions(Arguments{}).value().dataDir, "/home/someone/.local/share/quorvel-emu");
}

TEST(ServerOptions, ReadsEveryOption) {
    const auto parsed =
        parseServerOptions(Arguments{"--socket", "/s", "--data-dir=/d", "--memory", "100", "--baud", "9600",
                                     "--drop-after-packets", "2", "--stall", "--reply", "4F4B"});
    ASSERT_TRUE(parsed);
    const ServerOptions& options = parsed.value();
    EXPECT_EQ(options.socketPath, "/s");
    EXPECT_EQ(options.dataDir, "/d");
    EXPECT_EQ(options.memoryBytes, 100U);
    EXPECT_EQ(options.baud, 9600U);
    EXPECT_EQ(options.dropAfterPackets, std::optional<std::size_t>(2));
    EXPECT_TRUE(options.stall);
    EXPECT_EQ(options.reply, std::optional<std::string>("4F4B"));
    EXPECT_TRUE(parseServerOptions(Arguments{"--help"}).value().help);
}

TEST(ServerOptions, RefusesBadArguments) {
    const std::string longReply(256, 'x');
    for (const Arguments& arguments :
         {Arguments{"--memory", "0"}, Arguments{"--memory", "65536"}, Arguments{"--memory", "12k"},
          Arguments{"--memory"}, Arguments{"--baud", "-1"}, Arguments{"--drop-after-packets", "0"},
          Arguments{"--reply", longReply}, Arguments{"--socket", ""}, Arguments{"--verbose"},
          Arguments{"--stall=yes"}, Arguments{"extra"}}) {
        EXPECT_FALSE(parseServerOptions(arguments)) << arguments.front();
    }
}

}  // namespace
}  // namespace tavenmori::emu
