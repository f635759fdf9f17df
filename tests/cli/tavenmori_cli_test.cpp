/*
 * Runs the built command-line program as a child process and checks its exit codes and its exact
 * standard output and error for check, pack, show, help, the version and send. Each test gets a
 * fresh temporary directory from the fixture. run starts the program there through launch and
 * collects the result through finish, removing the capture files so that directory listings show
 * only what the program itself made. The send tests also start an emulated link server on a socket
 * inside that directory and tell the child where it is through the environment; they then read the
 * stored image back from the server's data directory. The interrupt tests start send, wait for a
 * line in the server's log, signal the child and time how it ends.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/version.h"
#include "testing/emulator_process.h"
#include "testing/fixtures.h"
#include "upload/applet_protocol.h"
#include "upload/socket_device_link.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Path of the built program, joined at compile time from a string macro, so the build must define
// it; launch passes it both as the file to run and as argv[0].
const std::string kProgram = TAVENMORI_BINARY_DIR "/cli/tavenmori-cli";

// «#Weekday», «5:10 a35», «0:05», «[SAT][SUN]», «6:00 30», «A:Express», «$ST1:A10 = 5».
const std::string kWorkedExample =
    "#Weekday\r\n5:10 a35\r\n0:05\r\n[SAT][SUN]\r\n6:00 30\r\nA:Express\r\n$ST1:A10 = 5\r\n";
// Exactly 250 hex digits, two for each of the 125 image bytes, which
// PackPrintsTheWorkedExampleAsHex checks before comparing. pack --hex prints it as one line, and
// PackWritesExactlyTheImageBytes turns it back into bytes. The inline comments only label the
// pieces the table is built from.
const std::string kWorkedExampleHex =
    "ffff2300"
    "3a00"  // section header
    "53543100000000000000000000"
    "410a0000ffff000500ff0000000000"
    "00"  // dollar record, end
    "41"
    "45787072657373"
    "00000000000000000000000000"
    "00"
    "00"  // letter record, end
    "5900"
    "3a00"
    "5765656b646179"
    "2020202020202020202020"
    "41"  // block 1
    "680100"
    "860100"
    "ffff"  //
    "ffff"
    "3a00"
    "5765656b646179"
    "2020202020202020202020"
    "00"  // block 0
    "360100"
    "4f016100"
    "a50500"
    "ffff"  //
    "00";   // final zero

// The warning about a file «title.TBL» without departures, as check and send print it.
const std::string kTitleOnlyWarning =
    "title.TBL: 警告: 発車時刻が一つもありません: "
    "時刻のない時刻表になります。ファイルの中身を確かめてください\n";

// What one run of the program left behind. exitCode stays -1 when the program could not be
// started, because finish then returns this default unchanged.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string, because
// the stream simply fails and the iterators meet at once.
std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// `count` departures without marks, sixty to an hour line from 5:00 on.
std::string departureLines(int count) {
    // Worked example with count 61: index 0 writes "5:00", indexes 1 to 59 add " 01" to " 59", and
    // index 60 starts "\r\n6:00"; the closing "\r\n" then gives "5:00 01 … 59\r\n6:00\r\n".
    std::string text;
    for (int index = 0; index < count; ++index) {
        char minute[4];
        std::snprintf(minute, sizeof minute, "%02d", index % 60);
        // Every minute except the first of its hour is preceded by a space. The first minute of an
        // hour opens a new hour line, and every hour line but the very first starts on a new line.
        text += index % 60 != 0 ? " " : (index == 0 ? "" : "\r\n") + std::to_string(5 + index / 60) + ":";
        text += minute;
    }
    return text + "\r\n";
}

// Base fixture for every test here: one temporary directory per test, holding a good file and two
// files with a known error each.
class TavenmoriCliTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern string holds the new
        // directory's name afterwards. An ASSERT inside SetUp stops the test before its body runs.
        std::string pattern = (fs::path(testing::TempDir()) / "tavenmori-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        write("good.TBL", kWorkedExample);
        write("bad1.TBL", "5:10\r\n5:60\r\n");      // minute above 59 on line 2
        write("bad2.TBL", "#x\r\n\r\n6:10 a\r\n");  // no minute after a mark on line 3
    }
    // Removes the whole tree, including whatever the program wrote and any server socket or log
    // placed there.
    void TearDown() override { fs::remove_all(directory_); }

    void write(const std::string& name, const std::string& content) {
        // Binary mode keeps the \r\n line ends exactly as written. The temporary stream is closed
        // and flushed at the end of the statement, before the program is started.
        std::ofstream(directory_ / name, std::ios::binary) << content;
    }
    std::vector<std::string> entries() const {
        // Lists only the top level, sorted so that tests can compare against a fixed list and see
        // whether the program left any stray file behind.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the program in the test's directory, so that file names appear in its output as given. Its
    // standard output goes to `standardOutput` when one is given.
    Outcome run(std::vector<std::string> arguments, const fs::path& standardOutput = {}) {
        // Without a given file, standard output goes to a hidden file in the test directory, which
        // is read back and removed afterwards so that entries() never sees it. A given file such
        // as /dev/full is neither read nor removed.
        const fs::path out = standardOutput.empty() ? directory_ / ".stdout" : standardOutput;
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The parent closes its copy of the descriptor right after spawning; the child keeps its
        // own copy as descriptor 1.
        const pid_t child = launch(std::move(arguments), outFd);
        ::close(outFd);
        Outcome result = finish(child);
        if (standardOutput.empty()) {
            result.out = contentOf(out);
            fs::remove(out);
        }
        return result;
    }

    // Starts the program with standard output on `outFd` and standard error on `errFd`, else to a file;
    // its pid, or -1.
    pid_t launch(std::vector<std::string> arguments, int outFd, int errFd = -1) {
        // The program path goes first as argv[0]. arguments is held by value, so the pointers
        // taken into its strings stay valid until posix_spawn has used them.
        arguments.insert(arguments.begin(), kProgram);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // The same name finish reads from; each launch truncates it, so a run never sees text left
        // by an earlier run.
        const fs::path err = directory_ / ".stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        if (errFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, errFd, 2);
        } else {
            // With no errFd, the child opens its own standard error file, so the parent holds no
            // descriptor that needs closing.
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        // The actions run in the order added, so the redirections happen before the change of
        // directory, and the paths used for them do not depend on it.
        posix_spawn_file_actions_addchdir_np(&actions, directory_.c_str());
        pid_t child = -1;
        // Passing environ hands the child the parent's current environment, so variables set with
        // setenv in a fixture reach the program.
        const int spawned = posix_spawn(&child, kProgram.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn reports failure through its return value, not errno. The test is marked
        // failed and -1 is returned, which finish turns into an Outcome with exit code -1.
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << kProgram;
            return -1;
        }
        return child;
    }

    // Waits for the program started by launch; its exit code (128 + the signal that ended it) and what it
    // wrote on standard error.
    Outcome finish(pid_t child) {
        Outcome result;
        // No child was started, so there is nothing to wait for and no standard error to read.
        if (child <= 0) {
            return result;
        }
        // A program that hangs fails the test instead of holding it up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        pid_t waited = 0;
        // Polls with WNOHANG in 5 ms steps so that the deadline can be checked between polls; a
        // waitpid interrupted by a signal is simply tried again.
        while ((waited = ::waitpid(child, &status, WNOHANG)) == 0 || (waited < 0 && errno == EINTR)) {
            if (std::chrono::steady_clock::now() > deadline) {
                // On timeout the child is killed and then reaped, so it leaves no zombie behind;
                // its status then reads as 128 plus SIGKILL.
                ADD_FAILURE() << kProgram << " did not finish";
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // For example, a child ended by SIGINT gives 128 + 2 = 130 on Linux, and one that called
        // exit(1) gives 1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const fs::path err = directory_ / ".stderr";
        // When launch was given errFd this file was never written; contentOf then returns an empty
        // string.
        result.err = contentOf(err);
        fs::remove(err);
        return result;
    }

    fs::path directory_;
};

// 125 is the worked example's image size and 20001 the image capacity the program prints with it.
TEST_F(TavenmoriCliTest, CheckReportsTheImageSizeOfAGoodList) {
    const Outcome result = run({"check", "good.TBL"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "125 / 20001 bytes\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(TavenmoriCliTest, CheckReportsEveryBadFileWithItsLine) {
    // The good file sits between the two bad ones, which shows that every bad file is reported in
    // argument order and that a good file adds no line of its own.
    const Outcome result = run({"check", "bad1.TBL", "good.TBL", "bad2.TBL"});
    EXPECT_EQ(result.exitCode, 1);
    std::istringstream lines(result.out);
    std::string first, second, rest;
    std::getline(lines, first);
    std::getline(lines, second);
    // rfind(prefix, 0) == 0 is a starts-with test: each message must lead with the file name and
    // the line number.
    EXPECT_EQ(first.rfind("bad1.TBL:2: ", 0), 0u) << result.out;
    EXPECT_EQ(second.rfind("bad2.TBL:3: ", 0), 0u) << result.out;
    // A third line would be the size report, which must be missing whenever any file fails.
    EXPECT_FALSE(std::getline(lines, rest)) << result.out;  // no size: the list would not upload
}

TEST_F(TavenmoriCliTest, CheckAndPackNameTheFileThatOverflowsTheImage) {
    // 4258 bytes of image each: four files fit, the fifth does not.
    const std::string large = departureLines(1000) + "[MON]\r\n" + departureLines(400);
    for (int index = 1; index <= 5; ++index) {
        write("large" + std::to_string(index) + ".TBL", large);
    }
    const std::vector<std::string> files = {"large1.TBL", "large2.TBL", "large3.TBL", "large4.TBL",
                                            "large5.TBL"};

    std::vector<std::string> check = {"check"};
    check.insert(check.end(), files.begin(), files.end() - 1);
    // 4 × 4258 = 17032 plus one byte gives 17033, the same single extra byte that makes two copies
    // of the 125-byte worked example 249. A fifth file would give 21291, past the 20001 capacity.
    EXPECT_EQ(run(check).out, "17033 / 20001 bytes\n");

    check.push_back(files.back());
    const Outcome checked = run(check);
    EXPECT_EQ(checked.exitCode, 1);
    // The report must name the file that pushed the total past the capacity, not the first file or
    // the last good one.
    EXPECT_EQ(checked.out.rfind("large5.TBL: ", 0), 0u) << checked.out;

    std::vector<std::string> pack = {"pack", "-o", "image.bin"};
    pack.insert(pack.end(), files.begin(), files.end());
    const Outcome packed = run(pack);
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.err.rfind("large5.TBL: ", 0), 0u) << packed.err;
    // Pack fails as a whole: no partial image is written.
    EXPECT_FALSE(fs::exists(directory_ / "image.bin"));
}

TEST_F(TavenmoriCliTest, PackPrintsTheWorkedExampleAsHex) {
    // Checks the expected table itself before the program's output is compared with it.
    ASSERT_EQ(kWorkedExampleHex.size(), 2u * 125);
    const Outcome result = run({"pack", "--hex", "good.TBL"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, kWorkedExampleHex + "\n");
}

// Options may come before, among or after the files, which keep their order; "--" ends the options.
TEST_F(TavenmoriCliTest, OptionsMayFollowFilesUntilADoubleDash) {
    // Files named like options, so that after "--" they can only be read as file names.
    write("-w.TBL", kWorkedExample);
    write("--hex", kWorkedExample);
    // An option given after the files still takes effect.
    EXPECT_EQ(run({"pack", "good.TBL", "--hex"}).out, kWorkedExampleHex + "\n");
    EXPECT_EQ(run({"pack", "--hex", "--", "-w.TBL"}).out, kWorkedExampleHex + "\n");

    const Outcome both = run({"check", "--", "--hex", "-w.TBL"});
    EXPECT_EQ(both.exitCode, 0) << both.err;
    // Two copies of the worked example give 249 bytes, which shows that both option-like names
    // were read as files.
    EXPECT_EQ(both.out, "249 / 20001 bytes\n");

    // Files both before and after "--" are checked, in the order given.
    const Outcome problems = run({"check", "bad2.TBL", "--", "bad1.TBL"});
    EXPECT_EQ(problems.exitCode, 1);
    EXPECT_EQ(problems.out.rfind("bad2.TBL:3: ", 0), 0u) << problems.out;
    EXPECT_NE(problems.out.find("\nbad1.TBL:2: "), std::string::npos) << problems.out;
}

TEST_F(TavenmoriCliTest, PackWritesExactlyTheImageBytes) {
    const Outcome result = run({"pack", "-o", "image.bin", "good.TBL"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    std::string expected;
    // Turns each pair of hex digits into one byte; for example "ff" becomes 255, stored as a char.
    for (std::size_t at = 0; at < kWorkedExampleHex.size(); at += 2) {
        expected += static_cast<char>(std::stoi(kWorkedExampleHex.substr(at, 2), nullptr, 16));
    }
    EXPECT_EQ(contentOf(directory_ / "image.bin"), expected);
    // Only the image is new: no temporary file or capture file remains in the directory.
    EXPECT_EQ(entries(), (std::vector<std::string>{"bad1.TBL", "bad2.TBL", "good.TBL", "image.bin"}));
}

TEST_F(TavenmoriCliTest, PackOfAMalformedFileLeavesNoFileBehind) {
    write("old.bin", "old image");
    // Tried with a name that does not exist yet and with an existing file; in neither case may a
    // later malformed file leave anything written.
    for (const std::string target : {"new.bin", "old.bin"}) {
        const Outcome result = run({"pack", "-o", target, "good.TBL", "bad1.TBL"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.rfind("bad1.TBL:2: ", 0), 0u) << result.err;
    }
    // The existing target keeps its earlier content after the failed pack.
    EXPECT_EQ(contentOf(directory_ / "old.bin"), "old image");
    EXPECT_EQ(entries(), (std::vector<std::string>{"bad1.TBL", "bad2.TBL", "good.TBL", "old.bin"}));
}

TEST_F(TavenmoriCliTest, PackWritesThroughALinkAndKeepsTheFilesModeAndOwner) {
    fs::create_directory(directory_ / "images");
    write("images/image.bin", "old image");
    const fs::path image = directory_ / "images" / "image.bin";
    // A mode other than the default one, so that the test can see it carried over to the rewritten
    // file.
    ASSERT_EQ(::chmod(image.c_str(), 0640), 0);
    // Only root can give a file away, and then the image must stay the other user's.
    const bool root = ::geteuid() == 0;
    // Ids chosen for the test; they need not belong to any account, since only a root run sets and
    // then checks them.
    const uid_t otherUser = 4321;
    const gid_t otherGroup = 4322;
    if (root) {
        ASSERT_EQ(::chown(image.c_str(), otherUser, otherGroup), 0);
    }
    // A relative link, resolved from the test directory, pointing at the real image file.
    fs::create_symlink("images/image.bin", directory_ / "link.bin");

    const Outcome result = run({"pack", "-o", "link.bin", "good.TBL"});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The link stays a link, and the new bytes go to its target rather than replacing the link
    // with a regular file.
    EXPECT_TRUE(fs::is_symlink(directory_ / "link.bin"));
    EXPECT_EQ(contentOf(image), tavenmori::test::fixtureText(tavenmori::test::kWorkedExampleImage));
    struct stat status {};
    ASSERT_EQ(::stat(image.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(status.st_uid, otherUser);
        EXPECT_EQ(status.st_gid, otherGroup);
    }
    // The target's directory holds only the image, so no temporary file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_ / "images"), fs::directory_iterator()), 1);
}

TEST_F(TavenmoriCliTest, PackRefusesToReplaceWhatIsNotARegularFile) {
    // A FIFO, a directory and a link to a character device: none of them is a regular file.
    ASSERT_EQ(::mkfifo((directory_ / "fifo.bin").c_str(), 0600), 0);
    fs::create_directory(directory_ / "directory.bin");
    fs::create_symlink("/dev/null", directory_ / "null.bin");
    const std::vector<std::string> before = entries();
    for (const std::string target : {"fifo.bin", "directory.bin", "null.bin"}) {
        const Outcome result = run({"pack", "-o", target, "good.TBL"});
        EXPECT_EQ(result.exitCode, 1) << target;
        // The refusal starts with the program and command name followed by the target exactly as
        // it was given.
        EXPECT_EQ(result.err.rfind("tavenmori-cli pack: will not replace " + target, 0), 0u) << result.err;
        EXPECT_NE(result.err.find(" as it is not a regular file\n"), std::string::npos) << result.err;
    }
    // Nothing was created or removed, and each target is unchanged in kind and content.
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(fs::status(directory_ / "fifo.bin").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_empty(directory_ / "directory.bin"));
    EXPECT_EQ(fs::read_symlink(directory_ / "null.bin"), "/dev/null");
}

// «#平日», a weekday header and «7:15» in CP932.
const std::string kJapaneseWeekday = "#\x95\xbd\x93\xfa\r\n[MON][TUE][WED][THU][FRI]\r\n7:15\r\n";

TEST_F(TavenmoriCliTest, ShowPreviewsTimetableFilesAsTheWindowDoes) {
    // The file is given in CP932, while its title must come out in UTF-8 in the preview.
    write("weekday.TBL", kJapaneseWeekday);
    const Outcome result = run({"show", "good.TBL", "weekday.TBL"});
    // A preview with nothing to warn about writes nothing at all to standard error.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "■ good.TBL\n"
              "【曜日の指定なし】 Weekday\n"
              "  05時 10 a35\n"
              "  24時 05\n"
              "【土 日】 Weekday\n"
              "  06時 00 30\n"
              "記号 A: Express\n"
              "$ST1: A10 = 5\n"
              "\n"
              "■ weekday.TBL\n"
              "【曜日の指定なし】 平日\n"
              "  (発車なし)\n"
              "【月 火 水 木 金】 平日\n"
              "  07時 15\n");
}

// A warning goes to standard error, and what it is about is marked in the preview of its file only.
TEST_F(TavenmoriCliTest, ShowMarksWhatAWarningIsAbout) {
    write("typo.TBL", "[MON]\r\n8:05 15,30\r\n");
    const Outcome result = run({"show", "good.TBL", "typo.TBL"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The previewed typo file must show the mark beside the minutes the warning is about.
    EXPECT_NE(result.out.find("\n■ typo.TBL\n【曜日の指定なし】 (題名なし)\n  (発車なし)\n【月】 (題名なし)\n"
                              "  08時 05 15 ※,30\n"),
              std::string::npos)
        << result.out;
    // Fourteen lines in all: nine for good.TBL, counting the blank separator, and five for
    // typo.TBL; any extra line would mean more was printed than expected.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 14) << result.out;
    // The mark appears exactly once: the find above proves it is present, and equal first and last
    // positions rule out a second one, in good.TBL or anywhere else.
    EXPECT_EQ(result.out.find("※"), result.out.rfind("※")) << result.out;
    EXPECT_EQ(result.err.rfind("typo.TBL:2: 警告: ", 0), 0u) << result.err;
}

struct ShownAs {
    std::vector<std::string> arguments;
    int exitCode;
    std::string firstLine;  // of standard output, or of standard error when it fails
};

// A .TBL file in any case is a timetable; any other file an image when it decodes, else a timetable when it
// reads as one; --image and --files decide it whatever the name.
TEST_F(TavenmoriCliTest, ShowTakesEachFileForWhatItIs) {
    // The image made here is the input for the image cases below.
    ASSERT_EQ(run({"pack", "-o", "image.bin", "good.TBL"}).exitCode, 0);
    write("lower.tbl", kWorkedExample);
    write("timetable.txt", kWorkedExample);
    const std::vector<ShownAs> cases = {
        {{"show", "lower.tbl"}, 0, "■ lower.tbl"},
        {{"show", "timetable.txt"}, 0, "■ timetable.txt"},
        {{"show", "good.TBL", "timetable.txt"}, 0, "■ good.TBL"},
        {{"show", "image.bin"}, 0, "■ image.bin (1 / 1)"},
        {{"show", "--format=lines", "image.bin"}, 0, "Image: 125 / 20001 bytes"},
        {{"show", "--image", "good.TBL"}, 1, "good.TBL: offset 2: "},
        {{"show", "--files", "image.bin"}, 1, "image.bin: "},
        {{"show", "bad1.TBL"}, 1, "bad1.TBL:2: "},
        {{"show", "missing.bin"}, 1, "missing.bin: No such file or directory"},
    };
    for (const ShownAs& shown : cases) {
        const Outcome result = run(shown.arguments);
        // Only the last argument is used to label a failing case.
        const std::string arguments = shown.arguments.back();
        EXPECT_EQ(result.exitCode, shown.exitCode) << arguments << ": " << result.err;
        // Cases that should succeed are judged by standard output, failing ones by standard error.
        const std::string& told = shown.exitCode == 0 ? result.out : result.err;
        // Only the first line is compared, and only as a prefix.
        EXPECT_EQ(told.substr(0, told.find('\n')).rfind(shown.firstLine, 0), 0u) << arguments << ": " << told;
    }
}

// --format=lines keeps the listing of earlier versions: one departure per line, blocks from the last.
TEST_F(TavenmoriCliTest, ShowLinesListsTheRecordsAndBlocksOfAnImage) {
    // The image packed from good.TBL is listed below.
    ASSERT_EQ(run({"pack", "-o", "image.bin", "good.TBL"}).exitCode, 0);
    const Outcome result = run({"show", "--format=lines", "image.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "Image: 125 / 20001 bytes\n"
              "File 1 of 1\n"
              "  Dollar records: 1\n"
              "    $ST1: A10 = 5\n"
              "  Letter records: 1\n"
              "    A: Express\n"
              "  Block 1\n"
              "    Days: SUN SAT\n"
              "    Title: Weekday\n"
              "    Departures: 2\n"
              "      06:00\n"
              "      06:30\n"
              "  Block 0\n"
              "    Days: (default)\n"
              "    Title: Weekday\n"
              "    Departures: 3\n"
              "      05:10\n"
              "      05:35 a\n"
              "      24:05\n");
    // The option given as a separate argument, with the timetable file itself as input, must give
    // the same listing as the image packed from it.
    EXPECT_EQ(run({"show", "--format", "lines", "good.TBL"}).out, result.out);
}

TEST_F(TavenmoriCliTest, ShowLinesOfFilesListsJapaneseTitlesInUtf8) {
    write("weekday.TBL", kJapaneseWeekday);
    // --files reads both names as timetables whatever the program would otherwise take them for.
    const Outcome result = run({"show", "--format=lines", "--files", "good.TBL", "weekday.TBL"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("File 2 of 2\n  Dollar records: 0\n  Letter records: 0\n"
                              "  Block 1\n    Days: MON TUE WED THU FRI\n    Title: 平日\n"
                              "    Departures: 1\n      07:15\n"
                              "  Block 0\n    Days: (default)\n    Title: 平日\n    Departures: 0\n"),
              std::string::npos)
        << result.out;
}

TEST_F(TavenmoriCliTest, ShowRefusesAnImageThatDoesNotDecode) {
    ASSERT_EQ(run({"pack", "-o", "image.bin", "good.TBL"}).exitCode, 0);
    // Cutting off the last of the 125 bytes leaves an image that ends early; the error names
    // offset 124, the length that is left.
    fs::resize_file(directory_ / "image.bin", 124);
    const Outcome result = run({"show", "image.bin"});
    EXPECT_EQ(result.exitCode, 1);
    // A failed decode prints nothing to standard output, not even a partial listing.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("image.bin: offset 124: ", 0), 0u) << result.err;
}

TEST_F(TavenmoriCliTest, HelpIsThereForTheProgramAndEachCommand) {
    const Outcome program = run({"--help"});
    EXPECT_EQ(program.exitCode, 0);
    // Each command by the name the window gives what it does, in its line of the program's help and in
    // its own help.
    const struct {
        std::string command;
        std::string windowsName;
    } commands[] = {{"check", "確認"},
                    {"pack", "転送イメージ"},
                    {"show", "プレビュー"},
                    {"send", "転送"},
                    {"import-gtfs", "GTFSから作成"}};
    for (const auto& [command, windowsName] : commands) {
        // Each command's line in the program's help begins with a newline and two spaces, so the
        // search finds that line and not the command's name somewhere else.
        const std::size_t line = program.out.find("\n  " + command + " ");
        EXPECT_NE(line, std::string::npos) << program.out;
        EXPECT_NE(
            program.out.substr(line, program.out.find('\n', line + 1) - line).find("(" + windowsName + ")"),
            std::string::npos)
            << command;
        const Outcome help = run({"help", command});
        EXPECT_EQ(help.exitCode, 0);
        // The command's own help must start with its usage line and must also name the window's
        // word for it at the start of a line.
        EXPECT_EQ(help.out.rfind("Usage: tavenmori-cli " + command, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("\n" + windowsName), std::string::npos) << help.out;
        // "COMMAND --help" must print exactly what "help COMMAND" prints.
        EXPECT_EQ(run({command, "--help"}).out, help.out);
    }
}

// Every warning of every file, also beside a file that does not read; --strict fails on a warning.
TEST_F(TavenmoriCliTest, CheckPrintsEveryWarningAndStrictFailsOnOne) {
    write("typo.TBL", "[MON]\r\n8:15,30\r\n9\r\n");
    const std::string separator = "typo.TBL:2: 警告: 分の間の「,」は区切りではなく印として読まれます";
    const std::string noColon = "typo.TBL:3: 警告: 「:」のない時刻の行で";

    // The failing bad1.TBL does not stop the warnings of the next file from being printed.
    const Outcome beside = run({"check", "bad1.TBL", "typo.TBL"});
    EXPECT_EQ(beside.exitCode, 1);
    EXPECT_EQ(beside.out.rfind("bad1.TBL:2: ", 0), 0u) << beside.out;
    EXPECT_NE(beside.out.find("\n" + separator), std::string::npos) << beside.out;
    EXPECT_NE(beside.out.find("\n" + noColon), std::string::npos) << beside.out;

    const Outcome warned = run({"check", "typo.TBL"});
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_EQ(warned.out.rfind(separator, 0), 0u) << warned.out;
    EXPECT_NE(warned.out.find("\n" + noColon), std::string::npos) << warned.out;
    const Outcome strict = run({"check", "--strict", "typo.TBL"});
    EXPECT_EQ(strict.exitCode, 1);
    // --strict changes only the exit code, not what is printed.
    EXPECT_EQ(strict.out, warned.out);

    // --strict written after the file is still taken as an option.
    const Outcome good = run({"check", "good.TBL", "--strict"});
    EXPECT_EQ(good.exitCode, 0) << good.out;
    EXPECT_EQ(good.out, "125 / 20001 bytes\n");
}

// The committed samples are timetables written as meant: not one warning.
TEST_F(TavenmoriCliTest, CheckOfTheSamplesPrintsNoWarning) {
    for (const char* sample : {"WEEKDAY.TBL", "EXPRESS.TBL"}) {
        const Outcome result =
            run({"check", "--strict", tavenmori::test::sourcePath(std::string("samples/") + sample)});
        EXPECT_EQ(result.exitCode, 0) << result.out;
        // Beyond a zero exit code, no warning text may appear at all.
        EXPECT_EQ(result.out.find("警告"), std::string::npos) << result.out;
    }
}

TEST_F(TavenmoriCliTest, VersionIsTheProjectsVersion) {
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tavenmori-cli " + std::string(tavenmori::kVersion) + "\n");
    EXPECT_NE(run({"--help"}).out.find("  --version "), std::string::npos);
}

TEST_F(TavenmoriCliTest, CheckWarnsOfAFileWithoutDeparturesAndStillPasses) {
    write("title.TBL", "#Title only\r\n[MON]\r\n");
    const Outcome result = run({"check", "title.TBL", "good.TBL"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The warning is printed first and then the size of both files together: 183 bytes.
    EXPECT_EQ(result.out, kTitleOnlyWarning + "183 / 20001 bytes\n");
}

// Pictures, archives and zeros are not timetables, nor is a FIFO, which must not keep check waiting.
TEST_F(TavenmoriCliTest, CheckRefusesWhatIsNotATimetable) {
    // Explicit lengths keep the embedded zero bytes, which the constructor taking only a const
    // char* would stop at.
    write("picture.TBL", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    write("archive.TBL", std::string("PK\x03\x04\x14\0\0\0\x08\0", 10));
    write("zeros.TBL", std::string(1000, '\0'));
    // A FIFO with no writer: opening it for reading would block, and finish's 60 s bound turns
    // such a hang into a test failure.
    ASSERT_EQ(::mkfifo((directory_ / "fifo.TBL").c_str(), 0600), 0);
    const Outcome result = run({"check", "picture.TBL", "archive.TBL", "zeros.TBL", "fifo.TBL"});
    EXPECT_EQ(result.exitCode, 1);
    const std::string notText =
        ": テキストファイルではありません（NUL文字（0x00）があります）: "
        "時刻表を書いたテキストファイルを選んでください\n";
    // Every file is reported in order, and the FIFO gets its own message rather than the text one.
    EXPECT_EQ(result.out,
              "picture.TBL" + notText + "archive.TBL" + notText + "zeros.TBL" + notText +
                  "fifo.TBL: 通常のファイルではありません: 時刻表を書いたファイルを選んでください\n");
}

// What cannot reach standard output (a full disk) fails the command, with the reason on standard error.
TEST_F(TavenmoriCliTest, OutputThatCannotBeWrittenFailsTheCommand) {
    ASSERT_EQ(run({"pack", "-o", "image.bin", "good.TBL"}).exitCode, 0);
    const std::vector<std::vector<std::string>> commands = {{"check", "good.TBL"},
                                                            {"pack", "--hex", "good.TBL"},
                                                            {"show", "image.bin"},
                                                            {"show", "--files", "good.TBL"},
                                                            {"help"}};
    for (const std::vector<std::string>& command : commands) {
        // /dev/full fails every write with ENOSPC; passing it as standardOutput also keeps run
        // from reading it back or removing it.
        const Outcome result = run(command, "/dev/full");
        // Even help, which otherwise ends with 0, must fail here.
        EXPECT_EQ(result.exitCode, 1) << command[0];
        EXPECT_EQ(result.err, "tavenmori-cli: cannot write standard output: No space left on device\n")
            << command[0];
    }
}

// File names reach the terminal with their control characters and stray bytes escaped; Japanese stays.
TEST_F(TavenmoriCliTest, ControlCharactersInFileNamesAreEscaped) {
    struct Name {
        std::string file;
        std::string shown;
    };
    const Name names[] = {
        {"title\x1B]0;owned\x07.TBL", "title\\x1b]0;owned\\x07.TBL"},
        {"clear\x1B[2J\r\n.TBL", "clear\\x1b[2J\\x0d\\x0a.TBL"},
        {"c1\xC2\x9B"
         "2J.TBL",
         "c1\\xc2\\x9b2J.TBL"},
        {"latin1\xFF.TBL", "latin1\\xff.TBL"},
        {"del\x7F.TBL", "del\\x7f.TBL"},
        {"時刻表.TBL", "時刻表.TBL"},
    };
    std::vector<std::string> check = {"check"};
    std::string expected;
    for (const Name& name : names) {
        write(name.file, "5:60\r\n");
        check.push_back(name.file);
        // Each expected line carries the name as the program must print it: escaped bytes shown as
        // a backslash, x and two lowercase hex digits, while the Japanese name passes through
        // unchanged.
        expected += name.shown + ":1: 分が59を超えています（60）: 分は0から59で書いてください\n";
    }
    const Outcome checked = run(check);
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_EQ(checked.out, expected);

    // A directory whose name holds a control character, so that the pack refusal must escape the
    // name too.
    fs::create_directory(directory_ / "dir\x1B.bin");
    const Outcome packed = run({"pack", "-o", "dir\x1B.bin", "good.TBL"});
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.err, "tavenmori-cli pack: will not replace dir\\x1b.bin as it is not a regular file\n");

    // Option names are escaped as well, and an unknown option is a usage error with exit code 2.
    const Outcome unknown = run({"check", "--\x1B[2J"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err.rfind("tavenmori-cli check: unknown option '--\\x1b[2J'\n", 0), 0u) << unknown.err;

    const Outcome shown = run({"show", "missing\a.bin"});
    EXPECT_EQ(shown.exitCode, 1);
    // Escaping also applies to the name in the system's error for a missing file.
    EXPECT_EQ(shown.err, "missing\\x07.bin: No such file or directory\n");
}

struct UsageError {
    std::vector<std::string> arguments;
    std::string message;
};

TEST_F(TavenmoriCliTest, UsageErrorsSayWhatIsWrong) {
    // Each case must end with exit code 2, print nothing on standard output, and name the problem
    // on standard error.
    const std::vector<UsageError> cases = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
        {{"check"}, "no timetable files given"},
        {{"check", "--verbose", "good.TBL"}, "unknown option '--verbose'"},
        {{"pack", "good.TBL"}, "give --hex, -o IMAGE or both"},
        {{"pack", "--hex"}, "no timetable files given"},
        {{"pack", "good.TBL", "-o"}, "option -o needs an IMAGE"},
        {{"show"}, "no FILE or IMAGE given"},
        {{"show", "--image", "a.bin", "b.bin"}, "give one IMAGE"},
        {{"show", "--image", "--files", "good.TBL"}, "give --files or --image, not both"},
        {{"show", "--format=table", "good.TBL"}, "unknown format 'table'"},
        {{"show", "--files"}, "no timetable files given"},
        {{"send"}, "no timetable files given"},
        {{"send", "-x", "good.TBL"}, "unknown option '-x'"},
    };
    for (const UsageError& usage : cases) {
        // The joined arguments only label a failing case.
        std::string arguments;
        for (const std::string& argument : usage.arguments) {
            arguments += " " + argument;
        }
        const Outcome result = run(usage.arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
        EXPECT_NE(result.err.find(usage.message), std::string::npos) << arguments << ": " << result.err;
    }
}

// send talks to a real link server on a socket of the test's own.
class TavenmoriCliSendTest : public TavenmoriCliTest {
  protected:
    void SetUp() override {
        TavenmoriCliTest::SetUp();
        // A socket inside the per-test directory, so no two tests ever share a server.
        socket_ = (directory_ / "link.sock").string();
        ::setenv("QUORVEL_LINK_SOCKET", socket_.c_str(), 1);
    }
    // The variable is unset before the directory is removed, so later tests in this process do not
    // inherit the path.
    void TearDown() override {
        ::unsetenv("QUORVEL_LINK_SOCKET");
        TavenmoriCliTest::TearDown();
    }

    std::unique_ptr<tavenmori::test::EmulatorProcess> startEmulator(std::vector<std::string> options = {}) {
        // The server stores what it receives under "device", which is where the send tests look
        // for timetable.bin.
        fs::create_directory(directory_ / "device");
        std::vector<std::string> arguments = {"--socket", socket_, "--data-dir",
                                              (directory_ / "device").string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // The server's log goes to a file in the test directory, and output() lets tests search
        // it.
        auto emulator = std::make_unique<tavenmori::test::EmulatorProcess>(arguments, socket_,
                                                                           directory_ / "emulator.log");
        // An EXPECT rather than an ASSERT, since ASSERT cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(emulator->started()) << emulator->output();
        return emulator;
    }

    std::string socket_;
};

TEST_F(TavenmoriCliSendTest, SendUploadsTheImageAndSaysSoInTheWindowsWords) {
    const auto emulator = startEmulator();
    const Outcome result = run({"send", "good.TBL"});
    EXPECT_EQ(result.exitCode, 0) << result.err;

    // Packing the same file gives exactly the bytes the device must now hold.
    const Outcome packed = run({"pack", "-o", "expected.bin", "good.TBL"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const std::string expected = contentOf(directory_ / "expected.bin");
    EXPECT_EQ(contentOf(directory_ / "device" / "timetable.bin"), expected);
    // The byte count in the report is the image size.
    EXPECT_EQ(result.out, "時刻表の転送が完了しました\nファイル1個、" + std::to_string(expected.size()) +
                              "バイトを送りました。\n");
}

TEST_F(TavenmoriCliSendTest, SendWarnsOfAFileWithoutDepartures) {
    write("title.TBL", "#Title only\r\n");
    const auto emulator = startEmulator();
    const Outcome result = run({"send", "good.TBL", "title.TBL"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The stored image's size is used to build the expected report.
    const std::size_t bytes = contentOf(directory_ / "device" / "timetable.bin").size();
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(result.out,
              "時刻表の転送が完了しました\nファイル2個、" + std::to_string(bytes) +
                  "バイトを送りました。\n送ったファイルに警告が1件ありました:\n  title.TBL（1件）\n" +
                  kTitleOnlyWarning);
}

TEST_F(TavenmoriCliSendTest, SendReportsEveryFailureWithExitCodeOne) {
    // Run before any server is started, so the socket file does not exist yet.
    const Outcome noServer = run({"send", "good.TBL"});
    EXPECT_EQ(noServer.exitCode, 1);
    EXPECT_EQ(noServer.err,
              "サーバーの接続に失敗しました。\nサーバーを次の場所で探しました:\n" + socket_ +
                  "\nサーバーが動いていません（No such file or directory）。"
                  "\nquorvel-emuを起動するか、Quorvelの接続を確かめてから、もう一度送ってください。\n");

    // From here a server is running, so the failure can only come from the files.
    const auto emulator = startEmulator();
    // It stops at the first malformed file, and names every other problem known, as the window does.
    const Outcome malformed = run({"send", "good.TBL", "bad2.TBL", "bad1.TBL"});
    EXPECT_EQ(malformed.exitCode, 1);
    EXPECT_EQ(malformed.err,
              "時刻表に異常がありました。\nbad2.TBL\n3行目: " + std::string("分の数字がありません") +
                  ": 印（「a」など）の後には分を書いてください\nほかにも直すところがあります:\n"
                  "bad1.TBL\n2行目: 分が59を超えています（60）: 分は0から59で書いてください\n");
    // Nothing reached the device, because the transfer stops before connecting.
    EXPECT_FALSE(fs::exists(directory_ / "device" / "timetable.bin"));
}

// A reader that went away (`| head`, `| true`) is a write error like any other, not a silent death.
TEST_F(TavenmoriCliTest, OutputToAPipeNobodyReadsFailsTheCommandWithItsReason) {
    for (const std::vector<std::string>& command : {std::vector<std::string>{"pack", "--hex", "good.TBL"},
                                                    std::vector<std::string>{"check", "good.TBL"}}) {
        int ends[2];
        // O_CLOEXEC keeps the parent's ends of the pipe out of the child.
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        const pid_t child = launch(command, ends[1]);
        ::close(ends[1]);
        const Outcome result = finish(child);
        // Exit code 1 rather than 128 plus SIGPIPE shows that the program reported the error
        // instead of being ended by the signal.
        EXPECT_EQ(result.exitCode, 1) << command[0];
        EXPECT_EQ(result.err, "tavenmori-cli: cannot write standard output: Broken pipe\n") << command[0];
    }
}

TEST_F(TavenmoriCliSendTest, CompletedSendStillSucceedsWhenItsReportCannotBeWritten) {
    const auto emulator = startEmulator();
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const pid_t child = launch({"send", "good.TBL"}, ends[1]);
    ::close(ends[1]);
    const Outcome result = finish(child);
    // The upload is the command's result: a report that cannot be written does not turn it into a
    // failure, though standard error still says what happened.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err,
              "tavenmori-cli: cannot write standard output: Broken pipe (the send itself succeeded)\n");
    EXPECT_TRUE(fs::exists(directory_ / "device" / "timetable.bin"));
}

// Everything `fd` gives until its writers are gone (a terminal's end then reads EIO), within a bound.
std::string readUntilClosed(int fd) {
    std::string text;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        // Polls in 100 ms steps so that the deadline is checked even while nothing arrives.
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // End of file, or EIO from a terminal whose other end has closed, ends the read with
        // whatever came before it.
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ADD_FAILURE() << "the program's standard error stayed open";
    return text;
}

// The counts of «送信中… N / 125 バイト» in the order they were drawn.
std::vector<int> bytesDrawn(const std::string& terminal) {
    std::vector<int> counts;
    // The trailing space means the bare stage line drawn before any count is not matched.
    const std::string sending = "\r送信中… ";
    for (std::size_t at = terminal.find(sending); at != std::string::npos;
         at = terminal.find(sending, at + 1)) {
        const std::string rest = terminal.substr(at + sending.size());
        // atoi reads the leading digits; for example "62 / 125 …" gives 62.
        counts.push_back(std::atoi(rest.c_str()));
        // The number must be followed by the total and the line clearing, so a drawing cut off in
        // the middle is caught.
        EXPECT_EQ(rest.rfind(std::to_string(counts.back()) + " / 125 バイト\x1b[K", 0), 0u) << rest;
    }
    return counts;
}

// On a terminal, send redraws the stage and the bytes sent in place on standard error, and clears the line
// before its outcome; with --quiet, or when standard error is a pipe, it writes nothing of it.
TEST_F(TavenmoriCliSendTest, SendShowsItsProgressOnATerminalOnly) {
    // The image takes about 1 s, and the device stores it for 0.3 s before it answers.
    const auto emulator = startEmulator({"--baud", "1200", "--store-delay", "300"});
    // The same send is run twice, drawing on a terminal and then with --quiet.
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "--quiet" : "terminal");
        int terminal = -1;
        int device = -1;
        // terminal is the side the test reads; device is handed to the child as its standard
        // error, so the program sees a terminal there.
        ASSERT_EQ(::openpty(&terminal, &device, nullptr, nullptr, nullptr), 0);
        ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
        ::fcntl(device, F_SETFD, FD_CLOEXEC);
        const int outFd =
            ::open((directory_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t child = launch(quiet ? std::vector<std::string>{"send", "--quiet", "good.TBL"}
                                         : std::vector<std::string>{"send", "good.TBL"},
                                   outFd, device);
        ::close(outFd);
        ::close(device);
        // Reads until every copy of the device side is gone; the parent closed its own copy just
        // before, otherwise this read would never end.
        const std::string drawn = readUntilClosed(terminal);
        ::close(terminal);
        EXPECT_EQ(finish(child).exitCode, 0);
        // Standard output carries only the report, in both modes.
        EXPECT_EQ(contentOf(directory_ / "out"),
                  "時刻表の転送が完了しました\nファイル1個、125バイトを送りました。\n");
        if (quiet) {
            EXPECT_EQ(drawn, "");
            continue;
        }
        // The drawing must start with the reading, preparing and sending stages, each redrawn in
        // place and ending with a line clearing.
        EXPECT_EQ(drawn.rfind(
                      "\r時刻表を読んでいます（1 / 1）\x1b[K\r転送を準備しています\x1b[K\r送信中…\x1b[K", 0),
                  0u)
            << drawn;
        const std::vector<int> counts = bytesDrawn(drawn);
        // The counts may only grow from one drawing to the next.
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << drawn;
        // At least one count strictly between 0 and 125 shows that bytes were drawn while the
        // image was still going, not only at its end.
        EXPECT_TRUE(std::any_of(counts.begin(), counts.end(), [](int count) {
            return count > 0 && count < 125;
        })) << drawn;
        const std::string storing = "\rQuorvelが時刻表を保存しています\x1b[K";
        const std::string ending = storing + "\r転送を終えています\x1b[K\r\x1b[K";
        // The drawing must end with the storing stage, the finishing stage and a cleared line: the
        // last match then starts exactly its length before the end. The min keeps the subtraction
        // from wrapping when the drawing is shorter.
        EXPECT_EQ(drawn.size() - std::min(drawn.size(), ending.size()), drawn.rfind(ending)) << drawn;
    }

    int ends[2];
    // With standard error on a pipe rather than a terminal, nothing of the progress may be
    // written.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const int outFd = ::open((directory_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = launch({"send", "good.TBL"}, outFd, ends[1]);
    ::close(outFd);
    ::close(ends[1]);
    EXPECT_EQ(readUntilClosed(ends[0]), "");
    ::close(ends[0]);
    EXPECT_EQ(finish(child).exitCode, 0);
}

class TavenmoriCliInterruptTest : public TavenmoriCliSendTest {
  protected:
    // Takes the extra options by const reference and, having the same name, hides the base
    // fixture's startEmulator inside these tests.
    std::unique_ptr<tavenmori::test::EmulatorProcess> startEmulator(const std::vector<std::string>& extra) {
        fs::create_directory(directory_ / "device");
        std::vector<std::string> arguments = {"--socket", socket_, "--data-dir",
                                              (directory_ / "device").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto emulator = std::make_unique<tavenmori::test::EmulatorProcess>(arguments, socket_,
                                                                           directory_ / "emulator.log");
        EXPECT_TRUE(emulator->started()) << emulator->output();
        return emulator;
    }

    // Starts send, with its standard output to a file, and waits until the server has logged `line`.
    pid_t sendUntil(const tavenmori::test::EmulatorProcess& emulator, const std::string& line) {
        const int outFd =
            ::open((directory_ / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Standard error goes to the file launch opens, which finish reads later.
        const pid_t child = launch({"send", "good.TBL"}, outFd);
        ::close(outFd);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls the server's log every 10 ms for up to 30 s while the child keeps running.
        while (emulator.output().find(line) == std::string::npos &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The child's pid is returned even when the line never came, so the test can still signal
        // and reap it.
        EXPECT_NE(emulator.output().find(line), std::string::npos) << emulator.output();
        return child;
    }

    // Whether the process is still running after `wait`.
    static bool stillRunning(pid_t child, std::chrono::milliseconds wait) {
        std::this_thread::sleep_for(wait);
        int status = 0;
        return ::waitpid(child, &status, WNOHANG) == 0;
    }
};

// Ctrl+C while the image goes stops the transfer as 「中止」 does: the link is freed at once and the
// device keeps what it had.
TEST_F(TavenmoriCliInterruptTest, FirstInterruptWhileSendingCancels) {
    const auto emulator = startEmulator({"--baud", "300"});  // the image takes 4.2 s
    // ": received " appears in the log once the server starts taking the image's bytes, so the
    // interrupt lands in the middle of the image.
    const pid_t child = sendUntil(*emulator, ": received ");
    ::kill(child, SIGINT);
    const Outcome result = finish(child);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "転送を中止しました。\nQuorvelの時刻表は変わっていません。\n");
    // The device never stored anything: the cancel came before it had the whole image.
    EXPECT_FALSE(fs::exists(directory_ / "device" / "timetable.bin"));
    // The server hears of it at once, long before the image would have been through.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (emulator->output().find("exchange abandoned") == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(emulator->output().find("exchange abandoned"), std::string::npos) << emulator->output();
}

// Once the device has the whole image, Ctrl+C no longer stops it: the transfer waits for the device's
// answer; a second Ctrl+C ends the program at once.
TEST_F(TavenmoriCliInterruptTest, InterruptWhileTheDeviceStoresWaitsAndASecondOneEndsAtOnce) {
    {
        // The device stores the image for 1.5 s before it answers.
        const auto emulator = startEmulator({"--store-delay", "1500"});
        // Waits until the server has logged that it took all 125 bytes.
        const pid_t child = sendUntil(*emulator, "received 125/125 bytes");
        // The Progress that says so reaches the client right after the line is logged.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(child, SIGINT);
        const Outcome result = finish(child);
        // Once every byte is taken, the upload sequence's wait stops heeding a cancel, so the send
        // completes with exit code 0 and the image is stored.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(fs::exists(directory_ / "device" / "timetable.bin"));
    }
    fs::remove(directory_ / "device" / "timetable.bin");
    // A 60 s store keeps the program waiting long enough to try a second interrupt.
    const auto emulator = startEmulator({"--store-delay", "60000"});
    const pid_t child = sendUntil(*emulator, "received 125/125 bytes");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(child, SIGINT);
    // Still running 300 ms after the first interrupt: it was not taken as a cancel.
    EXPECT_TRUE(stillRunning(child, std::chrono::milliseconds(300)));
    const auto second = std::chrono::steady_clock::now();
    ::kill(child, SIGINT);
    const Outcome result = finish(child);
    // Ended by the signal itself: 128 + SIGINT.
    EXPECT_EQ(result.exitCode, 128 + SIGINT);
    // Well within the 60 s store, so the program did not wait for the device's answer.
    EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::seconds(5));
}

// Our own link library, loaded as any device link library would be, carries the upload as the built-in
// link does: named by --link-library or by $QUORVEL_LINK_LIBRARY.
TEST_F(TavenmoriCliSendTest, SendThroughTheLinkLibraryStoresTheSameImage) {
    const auto emulator = startEmulator();
    // The built link library, named by an absolute path from the build.
    const Outcome one = run({"send", "--link-library", TAVENMORI_QUORVEL_LINK, "good.TBL"});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    // good.TBL is the worked example.
    const std::vector<std::uint8_t> workedExample = tavenmori::test::workedExampleImage();
    EXPECT_EQ(contentOf(directory_ / "device" / "timetable.bin"),
              std::string(workedExample.begin(), workedExample.end()));
    EXPECT_EQ(one.out, "時刻表の転送が完了しました\nファイル1個、" + std::to_string(workedExample.size()) +
                           "バイトを送りました。\n");

    for (const std::string_view name :
         {tavenmori::test::kFirstOfTwoTimetable, tavenmori::test::kSecondOfTwoTimetable}) {
        // The fixture files are copied into the test directory so that the program can name them
        // relatively.
        fs::copy_file(tavenmori::test::fixturePath(name), directory_ / name);
    }
    ::setenv("QUORVEL_LINK_LIBRARY", TAVENMORI_QUORVEL_LINK, 1);
    // This time the library is named only through the environment, which launch passes on to the
    // child.
    const Outcome several = run({"send", std::string(tavenmori::test::kFirstOfTwoTimetable),
                                 std::string(tavenmori::test::kSecondOfTwoTimetable)});
    ::unsetenv("QUORVEL_LINK_LIBRARY");
    EXPECT_EQ(several.exitCode, 0) << several.err;
    const std::vector<std::uint8_t> stored = tavenmori::test::twoFileImage();
    // Both files travel in one image, which must equal the two-file fixture.
    EXPECT_EQ(contentOf(directory_ / "device" / "timetable.bin"), std::string(stored.begin(), stored.end()));
}

TEST_F(TavenmoriCliSendTest, SendThroughTheLinkLibraryTellsEveryFailure) {
    const std::vector<std::string> send = {"send", "--link-library", TAVENMORI_QUORVEL_LINK, "good.TBL"};
    const Outcome noServer = run(send);
    EXPECT_EQ(noServer.exitCode, 1);
    EXPECT_EQ(noServer.err.rfind("サーバーの接続に失敗しました。\n", 0), 0u) << noServer.err;
    {
        // A server with too little memory for the 125-byte image: its error reply to the announce
        // becomes DeviceOutOfMemory in the upload sequence.
        const auto small = startEmulator({"--memory", "10"});
        const Outcome outOfMemory = run(send);
        EXPECT_EQ(outOfMemory.exitCode, 1);
        EXPECT_EQ(outOfMemory.err.rfind("Quorvel側でメモリを確保できませんでした。 転送を中止します\n", 0),
                  0u)
            << outOfMemory.err;
    }
    // The small server was stopped when its scope ended; a normal one serves the busy case.
    const auto emulator = startEmulator();
    // A second client of the same server, held by this test process.
    tavenmori::SocketDeviceLink holder(socket_);
    ASSERT_EQ(holder.ConnectServer(), 1);
    // A link that reports itself free may already count this connection as its holder, as the
    // upload sequence notes, so send's own check then finds it busy.
    ASSERT_EQ(holder.GetCommunicationState(), tavenmori::applet::kStateFree);
    const Outcome busy = run(send);
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_EQ(busy.err.rfind("サーバーが使用中です。\n", 0), 0u) << busy.err;
    // The holder lets go before the test ends.
    holder.DisConnectServer();
    EXPECT_FALSE(fs::exists(directory_ / "device" / "timetable.bin"));
}

// A library that cannot be loaded ends the transfer as a connection failure that says why, and nothing
// reaches the device.
TEST_F(TavenmoriCliSendTest, SendRefusesALibraryThatCannotBeLoaded) {
    // Long enough to hold an ELF header, so the loader's own check is what rejects it.
    write("text.so", "This text file is long enough for an ELF header, yet it is not a library.\n");
    fs::permissions(directory_ / "text.so", fs::perms(0644));
    fs::copy_file(TAVENMORI_QUORVEL_LINK, directory_ / "writable.so");
    // A copy of the working library made writable by everyone: it must be refused on its
    // permissions alone, though it would load.
    fs::permissions(directory_ / "writable.so", fs::perms(0777));
    const std::string writable = (directory_ / "writable.so").string();
    const std::string text = (directory_ / "text.so").string();
    const struct {
        std::string library;
        std::string reason;
    } cases[] = {
        {"libquorvel-link.so",
         "libquorvel-link.so\nライブラリは「/"
         "」で始まる絶対パスで指定してください（検索パスからは探しません）。"},
        {writable, writable + "\nグループやほかのユーザーも書き込めるファイルです。"},
        {text, text + "\nライブラリとして読み込めません: invalid ELF header"},
        {TAVENMORI_INCOMPLETE_LINK, std::string(TAVENMORI_INCOMPLETE_LINK) +
                                        "\nデバイスリンクの操作がありません: PackData, Get_SWData\n"},
    };
    // With a server running, every failure here comes from the library.
    const auto emulator = startEmulator();
    for (const auto& c : cases) {
        const Outcome result = run({"send", "--link-library", c.library, "good.TBL"});
        EXPECT_EQ(result.exitCode, 1) << c.library;
        EXPECT_EQ(
            result.err.rfind(
                "サーバーの接続に失敗しました。\nデバイスリンクのライブラリを読み込めませんでした:\n", 0),
            0u)
            << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fs::exists(directory_ / "device" / "timetable.bin"));
    // No line of the server's log mentions a job, which shows that no call reached it.
    EXPECT_EQ(emulator->output().find("job"), std::string::npos) << emulator->output();
}

}  // namespace
