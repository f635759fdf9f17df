/*
 * Checks parseServerOptions and usageText against the environment and against argument lists.
 * Defaults come from QUORVEL_LINK_SOCKET, XDG_DATA_HOME, HOME and the account's home directory, in
 * that order of fallback. Bad values are refused as errors rather than clamped. The tests change
 * the process environment with setenv and unsetenv, so each test sets or clears every variable it
 * depends on.
 */
#include "server_options.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/another_user.h"

namespace tavenmori::emu {
namespace {

using Arguments = std::vector<std::string_view>;

TEST(ServerOptions, DefaultsComeFromTheEnvironment) {
    ::setenv("QUORVEL_LINK_SOCKET", "/run/test/link.sock", 1);
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    // With no arguments every field takes its default, and the socket and data paths are read from
    // the variables just set.
    const auto parsed = parseServerOptions(Arguments{});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed.value().socketPath, "/run/test/link.sock");
    // The data directory is the XDG data home with quorvel-emu appended.
    EXPECT_EQ(parsed.value().dataDir, "/data/home/quorvel-emu");
    EXPECT_EQ(parsed.value().memoryBytes, 20001U);
    EXPECT_EQ(parsed.value().baud, 0U);
    EXPECT_EQ(parsed.value().idleTimeout, std::chrono::seconds(30));
    // None of the three test-only faults is on unless asked for.
    EXPECT_FALSE(parsed.value().dropAfterPackets || parsed.value().stall || parsed.value().reply);

    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/someone", 1);
    // Once XDG_DATA_HOME is gone, the data directory falls back to HOME plus
    // .local/share/quorvel-emu.
    EXPECT_EQ(parseServerOptions(Arguments{}).value().dataDir, "/home/someone/.local/share/quorvel-emu");
}

TEST(ServerOptions, DataDirectoryNeverDefaultsToARelativePath) {
    // The expected path comes from the effective user's account entry, which is where the parser
    // must land once both variables are unusable.
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const std::filesystem::path inHome = std::filesystem::path(account->pw_dir) / ".local/share/quorvel-emu";
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(parseServerOptions(Arguments{}).value().dataDir, inHome);
    // Relative values are not paths the variables may hold; they are passed over.
    ::setenv("XDG_DATA_HOME", "data", 1);
    ::setenv("HOME", "home", 1);
    // Relative values are ignored exactly as unset ones are, so the result matches the
    // account-based path above.
    EXPECT_EQ(parseServerOptions(Arguments{}).value().dataDir, inHome);
}

TEST(ServerOptions, WithoutAnyHomeAsksForADataDirectory) {
    if (!test::canActAsAnotherUser()) {
        GTEST_SKIP() << test::kNeedsAnotherUser;
    }
    // The uid is checked to have no account entry, so no home can be found from the variables or
    // from the account database.
    constexpr uid_t kUserWithoutAccount = 4'000'000;
    ASSERT_EQ(::getpwuid(kUserWithoutAccount), nullptr);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    test::AnotherUser homeless(
        [] {
            // As that user, parsing must fail with a message naming --data-dir, yet succeed once
            // --data-dir is given, and --help and --version must still parse.
            const auto parsed = parseServerOptions(Arguments{});
            const bool asks = !parsed && parsed.error().message.find("--data-dir") != std::string::npos;
            const auto given = parseServerOptions(Arguments{"--data-dir", "/d"});
            const bool takesGiven = given && given.value().dataDir == "/d";
            const bool helps = parseServerOptions(Arguments{"--help"}).ok() &&
                               parseServerOptions(Arguments{"--version"}).ok();
            // The checks are folded into one 0 or 1 result, which the test expects back from
            // wait().
            return asks && takesGiven && helps ? 0 : 1;
        },
        kUserWithoutAccount, kUserWithoutAccount);
    EXPECT_EQ(homeless.wait(), 0);
}

TEST(ServerOptions, ReadsEveryOption) {
    // --data-dir=/d uses the equals form, while the other options take their value as the next
    // argument.
    const auto parsed = parseServerOptions(Arguments{
        "--socket", "/s", "--data-dir=/d", "--memory", "100", "--baud", "9600", "--drop-after-packets", "2",
        "--stall", "--reply", "4F4B", "--idle-timeout", "5", "--store-delay", "1500"});
    ASSERT_TRUE(parsed);
    const ServerOptions& options = parsed.value();
    EXPECT_EQ(options.socketPath, "/s");
    EXPECT_EQ(options.dataDir, "/d");
    EXPECT_EQ(options.memoryBytes, 100U);
    EXPECT_EQ(options.baud, 9600U);
    EXPECT_EQ(options.dropAfterPackets, std::optional<std::size_t>(2));
    EXPECT_TRUE(options.stall);
    EXPECT_EQ(options.reply, std::optional<std::string>("4F4B"));
    EXPECT_EQ(options.idleTimeout, std::chrono::seconds(5));
    EXPECT_EQ(options.storeDelay, std::chrono::milliseconds(1500));
    EXPECT_TRUE(parseServerOptions(Arguments{"--help"}).value().help);
    EXPECT_TRUE(parseServerOptions(Arguments{"--version"}).value().version);
}

TEST(ServerOptions, HelpStatesTheDefaultsAndBounds) {
    const std::string help(usageText());
    // The expected strings are built from kMaxMemoryBytes, the default ServerOptions and
    // kDefaultIdleTimeout, so the help text must change whenever those constants do.
    for (const std::string& stated : {"1 to " + std::to_string(kMaxMemoryBytes) +
                                          " (default: " + std::to_string(ServerOptions{}.memoryBytes),
                                      std::string("--idle-timeout SECONDS"),
                                      "(default: " + std::to_string(kDefaultIdleTimeout.count()) + ")"}) {
        EXPECT_NE(help.find(stated), std::string::npos) << stated;
    }
}

TEST(ServerOptions, RefusesBadArguments) {
    const std::string longReply(256, 'x');
    // Each case must fail: out-of-range numbers (0 and 65536 memory, 0 and 600001 store delay),
    // non-integers, a missing value, a 256-byte reply, an empty socket path, an unknown option, a
    // value given to a flag, and a bare positional argument.
    for (const Arguments& arguments :
         {Arguments{"--memory", "0"}, Arguments{"--memory", "65536"}, Arguments{"--memory", "12k"},
          Arguments{"--memory"}, Arguments{"--baud", "-1"}, Arguments{"--drop-after-packets", "0"},
          Arguments{"--idle-timeout", "0"}, Arguments{"--idle-timeout", "1.5"},
          Arguments{"--reply", longReply}, Arguments{"--socket", ""}, Arguments{"--verbose"},
          Arguments{"--stall=yes"}, Arguments{"--store-delay", "0"}, Arguments{"--store-delay", "600001"},
          Arguments{"extra"}}) {
        // The first argument is printed so that a failing case can be told apart from the others.
        EXPECT_FALSE(parseServerOptions(arguments)) << arguments.front();
    }
}

}  // namespace
}  // namespace tavenmori::emu
