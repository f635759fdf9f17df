/*
 * Runs the built tavenmori-cli through the shell on a small feed and checks its exit codes, the
 * stop files it writes and its printed output. run sends both stdout and stderr to a log file and
 * returns the exit status, or -1 if the program did not exit normally.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "conversion/timetable_reader.h"
#include "testing/gtfs_feed_files.h"
#include "testing/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = TAVENMORI_BINARY_DIR "/cli/tavenmori-cli";

int run(const std::string& arguments, const fs::path& output) {
    const int status = std::system((kProgram + " " + arguments + " >" + output.string() + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ImportGtfsCommand, WritesTheStopsFilesThatOurReaderReads) {
    tavenmori::test::TemporaryDirectory temporary;
    const fs::path feed = temporary.path() / "feed";
    const fs::path out = temporary.path() / "out";
    tavenmori::test::writeFeed(feed, tavenmori::test::smallFeed());
    fs::create_directory(out);
    const std::string common =
        "import-gtfs " + feed.string() + " --from 2026-12-01 --to 2026-12-28 -o " + out.string();
    // Splitting S1 by route writes one file per route, named from the stop code and the route.
    // Each file must be read back by TimetableReader without warnings.
    ASSERT_EQ(run(common + " --stop S1 --by route", temporary.path() / "log"), 0)
        << contents(temporary.path() / "log");
    for (const char* name : {"1001_R1.TBL", "1001_R2.TBL"}) {
        const auto read = tavenmori::TimetableReader::readChecked((out / name).string());
        ASSERT_TRUE(read.ok()) << name;
        EXPECT_TRUE(read.value().warnings.empty()) << name;
    }

    // Running again without --force exits with 1 because the files exist, and the log names
    // --force; with --force the run succeeds.
    EXPECT_EQ(run(common + " --stop S1 --by route", temporary.path() / "log"), 1);  // files exist
    EXPECT_NE(contents(temporary.path() / "log").find("--force"), std::string::npos);
    EXPECT_EQ(run(common + " --stop S1 --by route --force", temporary.path() / "log"), 0);

    // An unknown stop exits with 1, while the bad --by value and the invalid date exit with 2.
    EXPECT_EQ(run(common + " --stop S9", temporary.path() / "log"), 1);
    EXPECT_EQ(run(common + " --by line", temporary.path() / "log"), 2);
    EXPECT_EQ(run(common + " --from 2026-13-01", temporary.path() / "log"), 2);

    // --list-stops with a name fragment prints a tab-separated header and one row per matching
    // stop.
    ASSERT_EQ(run("import-gtfs " + feed.string() + " --list-stops 森", temporary.path() / "log"), 0);
    EXPECT_EQ(contents(temporary.path() / "log"),
              "ID\tCODE\tNAME\tPLATFORM\tDEPARTURES\nS1\t1001\t森駅前\t1\t4\n");
}

}  // namespace
