/*
 * Checks TimetableReader, which turns a timetable file's text into TimetableFileData, made of
 * blocks of departures opened by day headers, letter records and dollar records. When the text is
 * bad it gives a TimetableError naming the code, path, line and offending value instead. parse
 * works on content in memory. read takes a path, must give what parse gives for that file's
 * content, and adds problems of its own: missing, not a regular file, too large. Tables of content
 * and expected result drive the accepting and refusing cases as gtest value parameters, followed
 * by limits at and one past each bound, files on disk, samples, exception mapping and the
 * file-name rule.
 */
#include "conversion/timetable_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "conversion/timetable_time_line.h"
#include "system/file_descriptor.h"
#include "testing/fixtures.h"
#include "testing/temporary_directory.h"
#include "timetable_fixtures.h"

namespace tavenmori {
namespace {

using namespace testing_support;

// ---------------------------------------------------------------------------------------------
// Files that read: input lines and the tables they give.

struct ReadCase {
    const char* name;
    std::string content;
    // The blocks, letters and dollars the content must give, compared as a whole.
    TimetableFileData expected;
};

// gtest prints a parameter through this, so a failure names the case instead of dumping its
// content and expected data.
void PrintTo(const ReadCase& readCase, std::ostream* out) {
    *out << readCase.name;
}

// Each case is one file's content, parsed under the name T.TBL, with the exact data it must give.
std::vector<ReadCase> readCases() {
    // A departure is a count of minutes, hour × 60 + minute, so 5:10 is 310, and hours 0 and 1 add
    // 1440, so 0:05 is 1445. Without a colon every digit of the line makes the hour and minutes
    // are read from the line's start: "5 10" gives hour 510 and minutes 5 and 10, that is 30605
    // and 30610, and "5" gives 305. A colon after three hour digits, as in "123:30", gives
    // nothing. Each day header line opens a block whose mask is [SUN] 0x01, [MON] 0x02, [SAT]
    // 0x40, [HOL] 0x80; headers are case-sensitive and a repeat counts once.
    return {
        {"LinesBeforeAnyHeaderGoToBlockZero", joinLines({"#Weekday", "5:10 20 30", "6:00"}),
         fileData({block(0, "Weekday", {departure(310), departure(320), departure(330), departure(360)})})},
        {"TwoHeadersMakeBlocksOneAndTwo",
         joinLines({"5:00", "[MON]", "#Mon", "6:00", "[SAT]", "#Sat", "7:00"}),
         fileData({block(0, "", {departure(300)}), block(0x02, "Mon", {departure(360)}),
                   block(0x40, "Sat", {departure(420)})})},
        {"MarksBeforeMinutes", joinLines({"5:a10 b20"}),
         fileData({block(0, "", {departure(310, "a"), departure(320, "b")})})},
        {"BlanksAmongMarksAreMarks", joinLines({"5:a 10", "5:a\t11"}),
         fileData({block(0, "", {departure(310, "a "), departure(311, "a\t")})})},
        {"HalfWidthKatakanaIsASingleByteMark", joinLines({"5:\xB1\x31\x30"}),
         fileData({block(0, "", {departure(310, "\xB1")})})},
        {"MinuteAsTheLastCharacter", joinLines({"5:10 7"}),
         fileData({block(0, "", {departure(310), departure(307)})})},
        {"SingleDigitMinuteFirst", joinLines({"5:7 10"}),
         fileData({block(0, "", {departure(307), departure(310)})})},
        {"ZeroPaddedMinute", joinLines({"5:10 07"}),
         fileData({block(0, "", {departure(310), departure(307)})})},
        {"MarkThenMinuteAtTheEnd", joinLines({"5:10 a7"}),
         fileData({block(0, "", {departure(310), departure(307, "a")})})},
        {"NoColonReadsTheWholeNumberAsHour", joinLines({"5 10"}),
         fileData({block(0, "", {departure(30605), departure(30610)})})},
        {"HoursZeroAndOneAreAfterMidnight", joinLines({"0:05", "1:30", "2:00", "23:59"}),
         fileData({block(0, "", {departure(1445), departure(1530), departure(120), departure(1439)})})},
        {"TwoDigitHourWithColonAtThree", joinLines({"12:30", "123:30"}),
         fileData({block(0, "", {departure(750)})})},
        {"SpaceBeforeTheColonIsSkipped", joinLines({"1 :30"}), fileData({block(0, "", {departure(1530)})})},
        {"JapaneseTextBetweenEntriesIsSkipped",
         joinLines({"5:10 \x82\xA0 20\x89\xF5\x91\xAC\x33\x30 \x82\x50"}),  // あ, 快速, full-width １
         fileData({block(0, "", {departure(310), departure(320), departure(330)})})},
        {"LeadingSpacesAreRemoved", joinLines({"   #Title", "   5:10", "  [SUN]"}),
         fileData({block(0, "Title", {departure(310)}), block(0x01, "", {})})},
        {"OtherLinesAreIgnored",
         joinLines(
             {"", "   ", "*comment", "AB:x", "A-x", "\x82\xA0\x82\xA2", "$no colon", "\t5:10", "-5:10", "5"}),
         fileData({block(0, "", {departure(305)})})},
        {"DayHeaderMasks",
         joinLines(
             {"[MON][TUE][WED][THU][FRI]", "[SAT][SUN]", "[HOL]", "[mon] [Sun]", "[5:10]", "[SUN][SUN]"}),
         fileData({block(0, "", {}), block(0x3E, "", {}), block(0x41, "", {}), block(0x80, "", {}),
                   block(0, "", {}), block(0, "", {}), block(0x01, "", {})})},
        {"DayMarkerInsideADoubleByteCharacterIsNotFound", joinLines({"[\x81[SUN]"}),
         fileData({block(0, "", {}), block(0, "", {})})},
        // ... before a double-byte character that the 18th byte would split, never inside it.
        {"TitlesAreCutAtEighteenBytes",
         joinLines({"#123456789012345678901", "[SUN]", "#12345678901234567\x82\xA0", "[MON]",
                    "#1234567890123456\x82\xA0"}),
         fileData({block(0, "123456789012345678", {}), block(0x01, "12345678901234567", {}),
                   block(0x02, "1234567890123456\x82\xA0", {})})},
        {"HashAloneClearsTheTitle", joinLines({"#Weekday", "#"}), fileData({block(0, "", {})})},
        {"SecondTitleReplacesTheFirst", joinLines({"#One", "#Two"}), fileData({block(0, "Two", {})})},
        {"LetterLines", joinLines({"A:Express", "a:\x89\xF5\x91\xAC", "Z:123456789012345678901234", "b:"}),
         fileData({block(0, "", {})},
                  {record<LetterRecord>({0x41, 'E', 'x', 'p', 'r', 'e', 's', 's'}),
                   record<LetterRecord>({'a', 0x89, 0xF5, 0x91, 0xAC}),
                   record<LetterRecord>({'Z', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',
                                         '1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}),
                   record<LetterRecord>({'b'})})},
        {"DollarLineWithThreeItems", joinLines({"$ST1:A10 =  5 >"}),
         fileData({block(0, "", {})}, {},
                  {record<DollarRecord>({'S', 'T',  '1', 0, 0, 0,    0,    0, 0, 0, 0,   0,
                                         0,   0x41, 10,  0, 0, 0xFF, 0xFF, 0, 5, 0, 0xFF})})},
        {"DollarLineWithEmptyName", joinLines({"$:5"}),
         fileData({block(0, "", {})}, {},
                  {record<DollarRecord>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0xFF})})},
        {"DollarLineVariants",
         joinLines({"$ABCDEFGHIJKLMNO:1", "$X:1 2 3 4 5", "$X:>", "$X:A", "$X:A= B32767"}),
         fileData({block(0, "", {})}, {},
                  {record<DollarRecord>(
                       {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 0, 0, 1, 0, 0xFF}),
                   record<DollarRecord>(
                       {'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0xFF}),
                   record<DollarRecord>({'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}),
                   record<DollarRecord>({'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'A', 0, 0, 0xFF}),
                   record<DollarRecord>(
                       {'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'A', 0xFF, 0xFF, 'B', 0xFF, 0x7F, 0xFF})})},
        {"LoneLfLoneCrAndNoFinalEnding", std::string("5:10\n6:00\r7:00\r\n\r\n8:00"),
         fileData({block(0, "", {departure(310), departure(360), departure(420), departure(480)})})},
    };
}

class ReaderReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReaderReads, GivesTheTables) {
    const ReadCase& readCase = GetParam();
    const auto result = TimetableReader::parse(readCase.content, "T.TBL");
    // describe prints the error so a failed case shows why before the data is compared.
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_EQ(result.value(), readCase.expected);
}

// The generator makes each case's name the test name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderReads, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Malformed files: the problem, its line and the values involved.

struct ErrorCase {
    const char* name;
    std::string content;
    TimetableError expected;
};

void PrintTo(const ErrorCase& errorCase, std::ostream* out) {
    *out << errorCase.name;
}

// Builds the expected error under BAD.TBL, the path every refusing case is parsed with; value and
// digits default to 0 and empty for problems that carry none.
TimetableError problem(TimetableErrorCode code, int line, long long value = 0, std::string digits = {}) {
    return TimetableError{
        .code = code, .path = "BAD.TBL", .line = line, .value = value, .digits = std::move(digits)};
}

std::vector<ErrorCase> errorCases() {
    // Forty digits exceed any int, so readers report them as kSaturatedNumber.
    const std::string fortyDigits = "1234567890123456789012345678901234567890";
    // Computed in long long because the saturated hour times 60 would overflow int. A time that is
    // too large reports hour × 60 + minute for the first minute that fails, as 547 × 60 + 5 for "5
    // 4 7".
    const long long fortyDigitHourAtFive = static_cast<long long>(kSaturatedNumber) * 60 + 5;
    using enum TimetableErrorCode;
    // A line of 0 marks a problem with the whole file, as with NUL bytes or empty content. Other
    // problems give the 1-based line in the content, counting blank and ignored lines and any mix
    // of CRLF, LF and CR endings. digits keeps the run as written, so "060" stays "060" though its
    // value is 60.
    return {
        {"MarkWithoutMinute", joinLines({"5:10 a"}), problem(NoMinute, 1)},
        {"MarksWithoutMinute", joinLines({"5:10 ab"}), problem(NoMinute, 1)},
        {"MarkThenJapaneseWithoutMinute", joinLines({"5:10 a\x82\xA0"}), problem(NoMinute, 1)},
        {"MinuteSixty", joinLines({"5:60"}), problem(MinuteAboveLimit, 1, 60, "60")},
        {"MinuteWithLeadingZero", joinLines({"5:060"}), problem(MinuteAboveLimit, 1, 60, "060")},
        {"FortyDigitMinute", joinLines({"5:" + fortyDigits}),
         problem(MinuteAboveLimit, 1, kSaturatedNumber, "1234567890…")},
        {"TimeAboveTheLimit", joinLines({"5 4 7"}), problem(TimeTooLarge, 1, 547 * 60 + 5)},
        {"FortyDigitHour", joinLines({"5 " + fortyDigits}), problem(TimeTooLarge, 1, fortyDigitHourAtFive)},
        {"DoubleByteMark", joinLines({"5:a\x82\xA0\x31\x30"}), problem(DoubleByteMark, 1, 0x82A0)},
        // A NUL byte anywhere makes a file that is not text, even where it would be read as a blank.
        {"NulMark",
         std::string("5:a\0"
                     "10\r\n",
                     7),
         problem(NotText, 0)},
        {"NulBetweenMinutes",
         std::string("6:2\0"
                     "2\r\n",
                     6),
         problem(NotText, 0)},
        {"ThousandNulBytes", std::string(1000, '\0'), problem(NotText, 0)},
        {"PngHeader", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29),
         problem(NotText, 0)},
        {"ZipHeader",
         std::string(
             "PK\x03\x04\x14\0\0\0\x08\0\x5A\x7B\x8D\x58\x12\x34\x56\x78\x20\0\0\0\x40\0\0\0\x05\0\0\0A.TBL",
             35),
         problem(NotText, 0)},
        {"DollarValueAboveTheLimit", joinLines({"$X:A32768"}),
         problem(DollarValueTooLarge, 1, 32768, "32768")},
        {"FortyDigitDollarValue", joinLines({"$X:" + fortyDigits}),
         problem(DollarValueTooLarge, 1, kSaturatedNumber, "1234567890…")},
        {"EmptyFile", "", problem(EmptyFile, 0)},
        {"LineNumberCountsBlankAndIgnoredLines", joinLines({"#T", "", "comment", "6:75"}),
         problem(MinuteAboveLimit, 4, 75, "75")},
        {"LineNumberWithLoneCr", "5:10\r5:99", problem(MinuteAboveLimit, 2, 99, "99")},
        {"LineNumberWithMixedEndings", "a\r\n\nb\r5:99\r\n6:00", problem(MinuteAboveLimit, 4, 99, "99")},
    };
}

class ReaderRefuses : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderRefuses, NamesTheProblemItsLineAndItsValues) {
    const ErrorCase& errorCase = GetParam();
    const auto result = TimetableReader::parse(errorCase.content, "BAD.TBL");
    ASSERT_FALSE(result.ok());
    // The whole error is compared, so code, path, line, value and digits must all match.
    EXPECT_EQ(result.error(), errorCase.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderRefuses, ::testing::ValuesIn(errorCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Limits, at the bound and one past it.

std::string repeatedLines(std::string_view line, int count) {
    // Each copy ends in CRLF, so the Nth copy sits on line N of the result.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Each record a file may hold a limited number of: the file at the limit reads, one more is refused on
// the line that carries it.
TEST(ReaderLimits, RecordsUpToTheirLimitButNotOneMore) {
    struct Case {
        const char* name;
        const char* line;
        int limit;
        TimetableErrorCode pastLimit;
        // Picks the collection of the parsed data the limit applies to.
        std::size_t (*count)(const TimetableFileData&);
        // Block 0 is there for lines before any header, so eight headers give nine blocks.
        std::size_t countAtLimit;
    };
    const Case cases[] = {
        {"eight day headers, nine blocks with block 0", "[SUN]", 8, TimetableErrorCode::TooManyDayHeaders,
         [](const TimetableFileData& file) { return file.blocks.size(); }, 9},
        {"fifty-three letter records", "A:x", 53, TimetableErrorCode::TooManyLetters,
         [](const TimetableFileData& file) { return file.letters.size(); }, 53},
        {"twenty-one dollar records", "$X:1", 21, TimetableErrorCode::TooManyDollars,
         [](const TimetableFileData& file) { return file.dollars.size(); }, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At the limit the file reads; with one copy more, the error falls on line limit + 1, the
        // copy that passes the limit.
        const auto atLimit = TimetableReader::parse(repeatedLines(c.line, c.limit), "T.TBL");
        ASSERT_TRUE(atLimit.ok()) << describe(atLimit.error());
        EXPECT_EQ(c.count(atLimit.value()), c.countAtLimit);

        const auto pastLimit = TimetableReader::parse(repeatedLines(c.line, c.limit + 1), "T.TBL");
        ASSERT_FALSE(pastLimit.ok());
        EXPECT_EQ(pastLimit.error().code, c.pastLimit);
        EXPECT_EQ(pastLimit.error().line, c.limit + 1);
    }
}

TEST(ReaderLimits, BlockOfExactly3001PackedBytes) {
    // 1 + 1000 departures of 3 bytes = 3001.
    const std::string full = repeatedLines("5:01 02 03 04 05 06 07 08 09 10", 100);
    // Ten minutes per line over 100 lines give 1000 unmarked departures.
    const auto atLimit = TimetableReader::parse(full, "T.TBL");
    ASSERT_TRUE(atLimit.ok()) << describe(atLimit.error());
    EXPECT_EQ(packedSize(atLimit.value().blocks[0]), 3001U);

    // One mark more passes the limit, on the line that carries it.
    const std::string over =
        repeatedLines("5:01 02 03 04 05 06 07 08 09 10", 99) + "5:01 02 03 04 05 06 07 08 09 a10\r\n";
    const auto pastLimit = TimetableReader::parse(over, "T.TBL");
    ASSERT_FALSE(pastLimit.ok());
    EXPECT_EQ(pastLimit.error().code, TimetableErrorCode::BlockTooLarge);
    EXPECT_EQ(pastLimit.error().line, 100);
    // value is the size the block would reach, one byte more for the single mark.
    EXPECT_EQ(pastLimit.error().value, 3002);

    // The limit is per block: a day header starts counting anew.
    const auto twoBlocks = TimetableReader::parse(full + "[SAT]\r\n" + full, "T.TBL");
    EXPECT_TRUE(twoBlocks.ok());
}

TEST(ReaderLimits, DollarValue32767ButNot32768) {
    const auto atLimit = TimetableReader::parse("$X:32767", "T.TBL");
    ASSERT_TRUE(atLimit.ok());
    // Bytes 14 and 15 hold 32767, which is 0x7FFF, low byte first.
    EXPECT_EQ(atLimit.value().dollars[0].bytes[14], 0xFF);
    EXPECT_EQ(atLimit.value().dollars[0].bytes[15], 0x7F);
    // One more is refused rather than wrapped into those two bytes.
    const auto pastLimit = TimetableReader::parse("$X:32768", "T.TBL");
    ASSERT_FALSE(pastLimit.ok());
    EXPECT_EQ(pastLimit.error().code, TimetableErrorCode::DollarValueTooLarge);
}

TEST(ReaderLimits, Time32767ButNot32768) {
    // 546 × 60 + 7 = 32767 is the largest time. Hour 0 counts as 24, so 0:00 is 1440, and a
    // saturated hour gives no time instead of an overflowed one.
    EXPECT_EQ(toServiceMinutes(546, 7), std::optional<ServiceMinutes>(32767));
    EXPECT_EQ(toServiceMinutes(546, 8), std::nullopt);
    EXPECT_EQ(toServiceMinutes(0, 0), std::optional<ServiceMinutes>(1440));
    EXPECT_EQ(toServiceMinutes(kSaturatedNumber, 59), std::nullopt);

    // Without a colon every digit of the line is part of the hour: 546 gives 32760 + the minute.
    const auto highest = TimetableReader::parse("5 4 6", "T.TBL");
    ASSERT_TRUE(highest.ok());
    // Minutes keep the order of the line, 5, 4, 6, and are not sorted.
    EXPECT_EQ(highest.value().blocks[0].departures,
              (std::vector<Departure>{departure(32765), departure(32764), departure(32766)}));
    // 547 × 60 + 5 = 32825 is above 32767, so the very first minute fails.
    const auto pastLimit = TimetableReader::parse("5 4 7", "T.TBL");
    ASSERT_FALSE(pastLimit.ok());
    EXPECT_EQ(pastLimit.error().code, TimetableErrorCode::TimeTooLarge);
}

TEST(ReaderLimits, FortyDigitHourSaturates) {
    // readLeadingHour saturates like readDigits. It also skips blanks among the digits and stops
    // at the first other character, so "1 2\t3x4" gives 123.
    EXPECT_EQ(readLeadingHour(TimetableLine("1234567890123456789012345678901234567890:05")),
              kSaturatedNumber);
    EXPECT_EQ(readLeadingHour(TimetableLine("1 2\t3x4")), 123);
}

// ---------------------------------------------------------------------------------------------
// Files on disk.

class ReaderFiles : public ::testing::Test {
  protected:
    // Writes in binary mode so the content's line endings reach disk unchanged, and returns the
    // full path for read.
    std::string write(const std::string& name, const std::string& content) {
        const std::filesystem::path path = directory_.path() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    test::TemporaryDirectory directory_;
};

TEST_F(ReaderFiles, ReadsTheFileAsParseDoes) {
    const std::string content = joinLines({"#Weekday", "5:10 a35", "[SAT]", "6:00"});
    const std::string path = write("A.TBL", content);
    const auto fromFile = TimetableReader::read(path);
    ASSERT_TRUE(fromFile.ok()) << describe(fromFile.error());
    // The same path goes to parse because it is recorded in any error, and the two results must be
    // equal.
    EXPECT_EQ(fromFile.value(), TimetableReader::parse(content, path).value());
}

TEST_F(ReaderFiles, EmptyFileIsAWholeFileProblem) {
    const std::string path = write("EMPTY.TBL", "");
    const auto result = TimetableReader::read(path);
    ASSERT_FALSE(result.ok());
    // An empty file is a problem of the whole file, so line, value and digits stay at their
    // defaults.
    EXPECT_EQ(result.error(), (TimetableError{.code = TimetableErrorCode::EmptyFile, .path = path}));
}

TEST_F(ReaderFiles, MissingFileGivesTheSystemError) {
    const std::string path = (directory_.path() / "MISSING.TBL").string();
    const auto result = TimetableReader::read(path);
    ASSERT_FALSE(result.ok());
    // CannotOpen carries the errno of the failed open, here ENOENT.
    EXPECT_EQ(result.error(),
              (TimetableError{.code = TimetableErrorCode::CannotOpen, .path = path, .systemError = ENOENT}));
}

// Only regular files are read: the reader neither waits for a FIFO's writer nor reads a device without end.
TEST_F(ReaderFiles, AnythingButARegularFileIsRefused) {
    const std::filesystem::path fifo = directory_.path() / "FIFO.TBL";
    // The FIFO itself is left out of the loop and only a link to it is read, so a symbolic link is
    // judged by what it points to, as the link to /dev/zero is.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", directory_.path() / "ZERO.TBL");
    std::filesystem::create_symlink("FIFO.TBL", directory_.path() / "LINK.TBL");
    for (const std::filesystem::path& path :
         {directory_.path(), directory_.path() / "ZERO.TBL", directory_.path() / "LINK.TBL"}) {
        const auto result = TimetableReader::read(path.string());
        ASSERT_FALSE(result.ok()) << path;
        EXPECT_EQ(result.error(),
                  (TimetableError{.code = TimetableErrorCode::NotRegularFile, .path = path.string()}));
    }
}

TEST_F(ReaderFiles, FifoIsRefusedWithoutWaitingForAWriter) {
    const std::string path = (directory_.path() / "A.TBL").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The read runs on its own thread so a reader that blocks cannot hold the test beyond the
    // ten-second wait.
    auto reading = std::async(std::launch::async, [&path] { return TimetableReader::read(path); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The reader waits in open for a writer: one that comes and goes at once lets it finish.
        const system::UniqueFd writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        ADD_FAILURE() << "reading a FIFO waits for a writer";
    }
    // get waits for the read, which must refuse the FIFO with NotRegularFile rather than any open
    // or read error.
    const auto result = reading.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (TimetableError{.code = TimetableErrorCode::NotRegularFile, .path = path}));
}

// A sparse file costs nothing to make; one byte past the bound is refused unread, and a file at the bound
// is read (its zeros make it no text).
TEST_F(ReaderFiles, FileAboveTheBoundIsRefused) {
    const std::string atBound = write("AT.TBL", "");
    const std::string aboveBound = write("ABOVE.TBL", "");
    // resize_file makes files of zeros without writing them; a file of exactly
    // kMaxTimetableFileBytes is allowed.
    std::filesystem::resize_file(atBound, kMaxTimetableFileBytes);
    std::filesystem::resize_file(aboveBound, kMaxTimetableFileBytes + 1);

    const auto above = TimetableReader::read(aboveBound);
    ASSERT_FALSE(above.ok());
    // FileTooLarge comes before any reading, so no content problem is reported for the larger
    // file.
    EXPECT_EQ(above.error(), (TimetableError{.code = TimetableErrorCode::FileTooLarge, .path = aboveBound}));
    const auto at = TimetableReader::read(atBound);
    ASSERT_FALSE(at.ok());
    EXPECT_EQ(at.error(), (TimetableError{.code = TimetableErrorCode::NotText, .path = atBound}));
}

// Random bytes (a fixed seed, so every run sees the same files): none with a NUL byte reads as a
// timetable; only a byte-order mark may turn it into another problem first.
TEST_F(ReaderFiles, RandomBytesWithANulByteAreNoTimetable) {
    std::mt19937 random(20240613);
    std::uniform_int_distribution<int> byte(0, 255);
    // Lengths from 1 to 4096 keep every file non-empty, so EmptyFile never applies.
    std::uniform_int_distribution<std::size_t> length(1, 4096);
    int withNul = 0;
    for (int index = 0; index < 200; ++index) {
        std::string content(length(random), '\0');
        for (char& c : content) {
            c = static_cast<char>(byte(random));
        }
        const std::string path = write("RANDOM" + std::to_string(index) + ".TBL", content);
        const auto result = TimetableReader::read(path);
        // Files without a NUL may read or fail in any way, so they are read but not checked.
        if (content.find('\0') == std::string::npos) {
            continue;
        }
        ++withNul;
        ASSERT_FALSE(result.ok()) << path;
        // A leading byte-order mark may be reported before the NUL is seen, so such files only
        // have to fail.
        const bool byteOrderMark = content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF") ||
                                   content.starts_with("\xEF\xBB\xBF");
        if (!byteOrderMark) {
            EXPECT_EQ(result.error(), (TimetableError{.code = TimetableErrorCode::NotText, .path = path}));
        }
    }
    // Guards that most of the 200 files were checked rather than skipped.
    EXPECT_GT(withNul, 100);
}

TEST(ReaderSamples, EverySampleReads) {
    // Each sample must read and have at least four blocks, a titled block 1 whose mask 0x3E covers
    // MON through FRI, and both letter and dollar records.
    for (const std::string_view name : kSamples) {
        const auto result = TimetableReader::read(test::sourcePath(name));
        ASSERT_TRUE(result.ok()) << describe(result.error());
        const TimetableFileData& data = result.value();
        EXPECT_GE(data.blocks.size(), 4U) << name;
        EXPECT_FALSE(data.blocks[1].title.empty()) << name;
        EXPECT_EQ(data.blocks[1].dayMask, 0x3E) << name;
        EXPECT_FALSE(data.letters.empty()) << name;
        EXPECT_FALSE(data.dollars.empty()) << name;
    }
}

// What reading may throw is told as what it is: memory that ran out, or a size beyond what a table holds.
TEST(TimetableReaderExceptions, AreToldAsWhatTheyAre) {
    const auto outOfMemory = readWithoutExceptions(
        "A.TBL", []() -> Result<TimetableFileData, TimetableError> { throw std::bad_alloc(); });
    ASSERT_FALSE(outOfMemory);
    EXPECT_EQ(outOfMemory.error(),
              (TimetableError{.code = TimetableErrorCode::OutOfMemory, .path = "A.TBL"}));
    const auto beyondLimit =
        readWithoutExceptions("B.TBL", []() -> Result<TimetableFileData, TimetableError> {
            // Reserving more than max_size makes std::string throw std::length_error, which
            // becomes BeyondSizeLimit.
            std::string().reserve(std::string().max_size() + 1);
            return TimetableFileData{};
        });
    ASSERT_FALSE(beyondLimit);
    EXPECT_EQ(beyondLimit.error(),
              (TimetableError{.code = TimetableErrorCode::BeyondSizeLimit, .path = "B.TBL"}));
    // reasonText gives the message shown for the error, checked here word for word.
    EXPECT_EQ(reasonText(beyondLimit.error()),
              "このプログラムが扱える大きさを超える内容があります: 時刻表を書いたファイルを選んでください");
}

TEST(TimetableFileName, EndsInTblInAnyCase) {
    // The name must end in a dot and TBL in any letter case, and nothing is needed before the dot.
    for (const char* name : {"A.TBL", "a.tbl", "dir/x.Tbl", ".TBL"}) {
        EXPECT_TRUE(hasTimetableFileName(name)) << name;
    }
    // TBL without the dot, other or longer endings, and the empty name are all refused.
    for (const char* name : {"A.TBL.bin", "ATBL", "a.tb", "TBL", "A.NBL", "A.TBLX", ""}) {
        EXPECT_FALSE(hasTimetableFileName(name)) << name;
    }
}

}  // namespace
}  // namespace tavenmori
