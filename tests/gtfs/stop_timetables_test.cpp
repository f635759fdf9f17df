/*
 * Tests that GTFS feeds written to a temporary folder load and become CP932 stop timetables,
 * covering block texts, notes on dates that differ, grouping by route, substituted and cut texts,
 * and errors for bad feeds, options and results too large. Every test goes through import, which
 * writes the feed, loads it, builds the timetables and parses each produced file back with the
 * timetable reader. So any output the reader rejects or warns about fails the test, as does one
 * without CR LF line ends or with an empty line, even where the test itself checks only notes or
 * names. importedText and importError narrow that to the single file's UTF-8 text or to the
 * failure.
 */
#include "gtfs/stop_timetables.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "conversion/cp932.h"
#include "conversion/timetable_reader.h"
#include "gtfs/feed.h"
#include "testing/gtfs_feed_files.h"
#include "testing/temporary_directory.h"

namespace tavenmori::gtfs {
namespace {

using namespace std::chrono;
using Files = std::map<std::string, std::string>;

// Options for the dates from `from` to `to` and the listed stops; an empty list selects every
// stop, as AllStopsLeavesOutThoseWithoutDepartures relies on.
ImportOptions window(sys_days from, sys_days to, std::vector<std::string> stops = {"S1"}) {
    return ImportOptions{.stops = std::move(stops), .from = from, .to = to};
}

// The default window; the first test finds no notes in it, so the expected texts there carry no
// holiday exceptions.
const ImportOptions kDecember = window(2026y / December / 1, 2026y / December / 28);

// Runs a whole import and, on success, checks every produced file as the device reader would see
// it before handing the outcome back.
Result<ImportOutcome, GtfsError> import(const Files& files, const ImportOptions& options) {
    // The folder is removed when this call returns, so only bytes held in the outcome may outlive
    // it.
    test::TemporaryDirectory folder;
    test::writeFeed(folder.path() / "feed", files);
    // A load failure is passed on unchanged, so the FeedErrors cases see the file and line it
    // names.
    auto feed = loadFeed((folder.path() / "feed").string());
    if (!feed) {
        return Failure{feed.error()};
    }
    auto outcome = makeTimetables(feed.value(), options);
    if (outcome) {
        for (const TimetableFile& file : outcome.value().files) {
            // A file the reader refuses or warns about means the writer produced something the
            // device format does not accept.
            const auto read = TimetableReader::parseChecked(file.bytes, file.name);
            EXPECT_TRUE(read.ok()) << file.name;
            if (read) {
                // The streamed message is evaluated only when the expectation fails, that is when
                // warnings is non-empty, so front() is never called on an empty list.
                EXPECT_TRUE(read.value().warnings.empty())
                    << file.name << ": " << describe(read.value().warnings.front());
            }
            // Lines must end in CR LF and no line may be blank.
            EXPECT_TRUE(file.bytes.find("\r\n") != std::string::npos &&
                        file.bytes.find("\n\n") == std::string::npos);
        }
    }
    // The outcome is returned even after failed expectations, so callers can still check names and
    // notes.
    return outcome;
}

// The one file of an import, as UTF-8 text.
std::string importedText(const Files& files, const ImportOptions& options = kDecember) {
    const auto outcome = import(files, options);
    EXPECT_TRUE(outcome.ok()) << (outcome ? "" : describe(outcome.error()));
    // Returning an empty text on a failure or on a count other than one makes the caller's
    // EXPECT_EQ fail and show the mismatch.
    if (!outcome || outcome.value().files.size() != 1) {
        return {};
    }
    // The bytes are CP932; converting them lets expectations be written as UTF-8 literals.
    return cp932ToUtf8(outcome.value().files.front().bytes);
}

GtfsError importError(const Files& files, const ImportOptions& options = kDecember) {
    const auto outcome = import(files, options);
    EXPECT_FALSE(outcome.ok());
    // On an unexpected success a default GtfsError is returned, so the caller's checks still run
    // after the failure already recorded.
    return outcome ? GtfsError{} : outcome.error();
}

// The blocks follow weekday, Saturday, then Sunday with holidays; label A and B lines precede
// them, and the most frequent label prints minutes without a letter.
TEST(StopTimetables, WeekdaySaturdayAndSundayBlocksWithLettersByFrequency) {
    // T5 does not pick up (pickup_type 1); 24:10 is written as 0:10, 26:05 as it is; the headsign's line
    // break becomes a space; the most common label has no mark.
    EXPECT_EQ(importedText(test::smallFeed()),
              "A:急行線 団地, 急行\r\n"
              "B:森01 団地 行\r\n"
              "[MON][TUE][WED][THU][FRI]\r\n#森駅前 1\r\n6:05\r\n0:10\r\n"
              "[SAT]\r\n#森駅前 1\r\n7:A00\r\n"
              "[SUN][HOL]\r\n#森駅前 1\r\n26:B05\r\n");
    // Imported again to reach the file name and notes, which importedText drops.
    const auto outcome = import(test::smallFeed(), kDecember);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value().files.front().name, "1001.TBL");
    EXPECT_TRUE(outcome.value().notes.empty());
}

// One service running all seven days makes every day type's departures equal, so a single header
// names all eight, holidays included.
TEST(StopTimetables, EqualDayTypesShareOneHeader) {
    Files files = test::smallFeed();
    files["calendar.txt"] =
        "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
        "WK,1,1,1,1,1,1,1,20260101,20271231\n";
    EXPECT_EQ(importedText(files),
              "[MON][TUE][WED][THU][FRI][SAT][SUN][HOL]\r\n#森駅前 1\r\n6:05\r\n0:10\r\n");
}

TEST(StopTimetables, HolidaysRunAsSundaysAndTheDatesThatDifferAreNoted) {
    // November 1, 2026 is a Sunday, so the 3rd is a Tuesday and the 23rd a Monday. As holidays
    // they take the Sunday block, and the note lists them as dates whose service differs from it.
    const ImportOptions november = window(2026y / November / 1, 2026y / November / 28);  // 3rd and 23rd
    const auto plain = import(test::smallFeed(), november);
    ASSERT_TRUE(plain.ok());
    ASSERT_EQ(plain.value().notes.size(), 1U);
    const ImportNote& note = plain.value().notes.front();
    EXPECT_EQ(note.dayType, DayType::SundayOrHoliday);
    EXPECT_EQ(note.dates, (std::vector<sys_days>{2026y / November / 3, 2026y / November / 23}));
    EXPECT_EQ(describe(note), "1001.TBL: 次の日曜・祝日は時刻表と発車が異なります: 2026-11-03, 2026-11-23");

    // Exceptions that stop WK and start HO on both holidays make their service match the Sunday
    // and holiday block, so nothing is noted.
    Files files = test::smallFeed();
    files["calendar_dates.txt"] =
        "service_id,date,exception_type\nWK,20261103,2\nHO,20261103,1\nWK,20261123,2\nHO,20261123,1\n";
    const auto excepted = import(files, november);
    ASSERT_TRUE(excepted.ok());
    EXPECT_TRUE(excepted.value().notes.empty());

    // With no holiday calendar the two dates count as plain weekdays, which the weekday block
    // already covers.
    ImportOptions none = november;
    none.holidays = HolidayCalendar::None;
    const auto asWeekdays = import(test::smallFeed(), none);
    ASSERT_TRUE(asWeekdays.ok());
    EXPECT_TRUE(asWeekdays.value().notes.empty());
}

// Only calendar_dates, with its columns in another order. Dec 1 to 3 are Tuesday to Thursday and
// Dec 5 is a Saturday. Friday Dec 4 and Monday Dec 7 have no service, so they are noted as
// differing from the weekday block. HO never runs, so the Sunday block is empty and label B
// disappears.
TEST(StopTimetables, FeedWithOnlyCalendarDates) {
    Files files = test::smallFeed();
    files.erase("calendar.txt");
    files["calendar_dates.txt"] =
        "date,service_id,exception_type\n20261201,WK,1\n20261202,WK,1\n20261203,WK,1\n20261205,SA,1\n";
    const ImportOptions week = window(2026y / December / 1, 2026y / December / 7);
    EXPECT_EQ(importedText(files, week),
              "A:急行線 団地, 急行\r\n"
              "[MON][TUE][WED][THU][FRI]\r\n#森駅前 1\r\n6:05\r\n0:10\r\n"
              "[SAT]\r\n#森駅前 1\r\n7:A00\r\n"
              "[SUN][HOL]\r\n#森駅前 1\r\n");
    const auto outcome = import(files, week);
    ASSERT_TRUE(outcome.ok());
    ASSERT_EQ(outcome.value().notes.size(), 1U);
    EXPECT_EQ(outcome.value().notes.front().dates,
              (std::vector<sys_days>{2026y / December / 4, 2026y / December / 7}));
}

// T1 repeats every 1200 s from 8:00, giving 8:00, 8:20 and 8:40 before 9:00; the weekday block
// holds only that line, so neither trip's own time is listed. T2's inexact headway is left out and
// counted once in an InexactFrequencies note.
TEST(StopTimetables, FrequenciesWithExactTimesAreExpandedAndOthersLeftOut) {
    Files files = test::smallFeed();
    files["frequencies.txt"] =
        "trip_id,start_time,end_time,headway_secs,exact_times\n"
        "T1,08:00:00,09:00:00,1200,1\n"
        "T2,10:00:00,11:00:00,600,0\n";
    const auto outcome = import(files, kDecember);
    ASSERT_TRUE(outcome.ok());
    EXPECT_NE(cp932ToUtf8(outcome.value().files.front().bytes)
                  .find("[MON][TUE][WED][THU][FRI]\r\n#森駅前 1\r\n8:00 20 40\r\n[SAT]"),
              std::string::npos);
    ASSERT_EQ(outcome.value().notes.size(), 1U);
    EXPECT_EQ(outcome.value().notes.front().code, ImportNoteCode::InexactFrequencies);
    EXPECT_EQ(outcome.value().notes.front().count, 1);
}

// A description with a symbol uses it as its letter (K); one without takes a free letter (A). The
// ja-Hrkt translation lets findStops match 森駅前 by its reading.
TEST(StopTimetables, GtfsJpTripDescriptionsTakeTheirSymbolAndTranslationsGiveYomigana) {
    Files files = test::smallFeed();
    files["trips.txt"] =
        "service_id,trip_id,route_id,trip_headsign,jp_trip_desc,jp_trip_desc_symbol\n"
        "WK,T1,R1,団地行,,\n"
        "WK,T2,R1,団地行,,\n"
        "WK,T5,R1,団地行,,\n"
        "SA,T3,R2,団地行,快速,K\n"
        "HO,T4,R1,団地行,深夜バス,\n";
    files["translations.txt"] = "trans_id,lang,translation\n森駅前,ja-Hrkt,もりえきまえ\n";
    files["agency_jp.txt"] = "agency_id,agency_official_name\nA,森バス株式会社\n";
    EXPECT_EQ(importedText(files),
              "K:快速\r\nA:深夜バス\r\n"
              "[MON][TUE][WED][THU][FRI]\r\n#森駅前 1\r\n6:05\r\n0:10\r\n"
              "[SAT]\r\n#森駅前 1\r\n7:K00\r\n"
              "[SUN][HOL]\r\n#森駅前 1\r\n26:A05\r\n");

    // The same files are loaded directly, without building timetables, to test the stop search.
    test::TemporaryDirectory folder;
    test::writeFeed(folder.path(), files);
    const auto feed = loadFeed(folder.path().string());
    ASSERT_TRUE(feed.ok());
    const std::vector<StopSummary> found = findStops(feed.value(), "もり");
    ASSERT_EQ(found.size(), 1U);
    // StopSummary::stop is an index into feed.stops.
    EXPECT_EQ(feed.value().stops[static_cast<std::size_t>(found.front().stop)].id, "S1");
    EXPECT_EQ(found.front().departures, 4);
}

// By route, each file name joins the stop's file name and the route id.
TEST(StopTimetables, ByRouteMakesOneFilePerRouteAndDirection) {
    ImportOptions options = kDecember;
    options.grouping = Grouping::ByRoute;
    const auto outcome = import(test::smallFeed(), options);
    ASSERT_TRUE(outcome.ok());
    std::vector<std::string> names;
    for (const TimetableFile& file : outcome.value().files) {
        names.push_back(file.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1001_R1.TBL", "1001_R2.TBL"}));
}

// é has no Shift_JIS form and becomes 〓 and is noted; 〜 and − map to the full-width ～ and －.
// Eleven kana (22 bytes) are cut to 20 bytes. With these stop names the file is named after the
// stop id.
TEST(StopTimetables, TextsShiftJisCannotHoldAreMarkedAndCut) {
    Files files = test::smallFeed();
    files["stops.txt"] = "stop_id,stop_name\nS1,Café 〜駅−前\nS2,x\n";
    files["routes.txt"] = "route_id,route_short_name\nR1,\nR2,あいうえおかきくけこさ\n";
    const std::string text = importedText(files);
    EXPECT_NE(text.find("A:あいうえおかきくけこ\r\n"), std::string::npos);  // 20 bytes of 22
    EXPECT_NE(text.find("#Caf〓 ～駅－前\r\n"), std::string::npos);
    const auto outcome = import(files, kDecember);
    ASSERT_TRUE(outcome.ok());
    ASSERT_EQ(outcome.value().notes.size(), 1U);
    EXPECT_EQ(outcome.value().notes.front().characters, std::vector<std::string>{"é"});
    EXPECT_EQ(outcome.value().files.front().name, "S1.TBL");

    // A ten-kana stop title (20 bytes) is cut to 18 bytes, so titles hold fewer bytes than label
    // texts.
    files["stops.txt"] = "stop_id,stop_name\nS1,あいうえおかきくけこ\nS2,x\n";
    EXPECT_NE(importedText(files).find("#あいうえおかきくけ\r\n"), std::string::npos);  // 18 bytes of 20
}

// Fifty-three trips with distinct headsigns need 53 labels, one over the limit; the error carries
// the count and points to grouping by route.
TEST(StopTimetables, MoreThan52LabelsIsAnErrorThatSuggestsByRoute) {
    Files files = test::smallFeed();
    std::string trips = "trip_id,route_id,service_id,trip_headsign\n";
    std::string times = "trip_id,stop_sequence,stop_id,departure_time\n";
    for (int trip = 0; trip < 53; ++trip) {
        trips += "X" + std::to_string(trip) + ",R1,WK,行先" + std::to_string(trip) + "\n";
        // Minutes run 10 to 49 by trip % 40, so every time keeps two digits.
        times += "X" + std::to_string(trip) + ",1,S1,06:" + std::to_string(10 + trip % 40) + ":00\n";
        times += "X" + std::to_string(trip) + ",2,S2,07:00:00\n";
    }
    files["trips.txt"] = trips;
    files["stop_times.txt"] = times;
    const GtfsError error = importError(files);
    EXPECT_EQ(error.code, GtfsErrorCode::TooManyLabels);
    EXPECT_EQ(error.value, 53);
    EXPECT_NE(describe(error).find("--by route"), std::string::npos);
}

// A 60-second headway from 5:00 to 22:00 gives about a thousand departures at S1; the error names
// the stop and points to grouping by route.
TEST(StopTimetables, ATimetableTooLargeForTheDeviceIsAnError) {
    Files files = test::smallFeed();
    files["frequencies.txt"] =
        "trip_id,start_time,end_time,headway_secs,exact_times\nT1,05:00:00,22:00:00,60,1\n";
    const GtfsError error = importError(files);
    EXPECT_EQ(error.code, GtfsErrorCode::TimetableTooLarge);
    EXPECT_EQ(error.detail, "S1");
    EXPECT_NE(describe(error).find("--by route"), std::string::npos);
}

TEST(StopTimetables, AllStopsLeavesOutThoseWithoutDepartures) {
    // An empty stop list selects every stop.
    const auto outcome = import(test::smallFeed(), window(2026y / December / 1, 2026y / December / 28, {}));
    ASSERT_TRUE(outcome.ok());
    ASSERT_EQ(outcome.value().files.size(), 1U);  // S2 is only ever the last stop
    EXPECT_EQ(outcome.value().files.front().stopId, "S1");
}

// One feed file to replace or remove, with the error code and the line it must name; 0 means the
// error names no line.
struct ErrorCase {
    const char* name;
    const char* file;
    const char* content;  // nullptr: the file is taken away
    GtfsErrorCode code;
    int line;
};

class FeedErrors : public testing::TestWithParam<ErrorCase> {};

// Only the named file changes; every other file stays as in the small feed.
TEST_P(FeedErrors, NameTheFileAndLine) {
    const ErrorCase& c = GetParam();
    Files files = test::smallFeed();
    if (c.content == nullptr) {
        files.erase(c.file);
    } else {
        files[c.file] = c.content;
    }
    const GtfsError error = importError(files);
    EXPECT_EQ(error.code, c.code) << describe(error);
    EXPECT_EQ(error.file, c.file);
    EXPECT_EQ(error.line, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Feed, FeedErrors,
    testing::Values(
        ErrorCase{"NoStops", "stops.txt", nullptr, GtfsErrorCode::MissingFile, 0},
        ErrorCase{"NoCalendar", "calendar.txt", nullptr, GtfsErrorCode::MissingFile, 0},
        ErrorCase{"NoServiceColumn", "trips.txt", "trip_id,route_id\nT1,R1\n", GtfsErrorCode::MissingColumn,
                  0},
        ErrorCase{"BadTime", "stop_times.txt",
                  "trip_id,stop_sequence,stop_id,departure_time\nT1,1,S1,06:05:00\nT1,2,S2,6:5:00\n",
                  GtfsErrorCode::BadTime, 3},
        ErrorCase{"UnknownStop", "stop_times.txt",
                  "trip_id,stop_sequence,stop_id,departure_time\nT1,1,S1,06:05:00\n\nT1,2,S9,06:15:00\n",
                  GtfsErrorCode::UnknownReference, 4},
        ErrorCase{"UnknownRouteAfterAQuotedLineBreak", "trips.txt",
                  "trip_id,route_id,service_id,trip_headsign\nT1,R1,WK,\"a\nb\"\nT9,R9,WK,x\n",
                  GtfsErrorCode::UnknownReference, 4},
        ErrorCase{"UnclosedQuote", "routes.txt", "route_id,route_short_name\nR1,\"x\n",
                  GtfsErrorCode::MalformedCsv, 2},
        ErrorCase{"BadDate", "calendar.txt",
                  "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                  "WK,1,1,1,1,1,0,0,20261301,20271231\n",
                  GtfsErrorCode::BadDate, 2},
        ErrorCase{"NotUtf8", "stops.txt", "stop_id,stop_name\nS1,x\nS2,\x93\x63\n",
                  GtfsErrorCode::MalformedUtf8, 3}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// S9 is not in the feed; S2 has no departures of its own; 2030 lies outside every service; a
// window that ends before it starts is refused.
TEST(StopTimetables, StopErrors) {
    EXPECT_EQ(importError(test::smallFeed(), window(2026y / December / 1, 2026y / December / 2, {"S9"})).code,
              GtfsErrorCode::UnknownStop);
    EXPECT_EQ(importError(test::smallFeed(), window(2026y / December / 1, 2026y / December / 2, {"S2"})).code,
              GtfsErrorCode::NoDepartures);
    EXPECT_EQ(importError(test::smallFeed(), window(2030y / December / 1, 2030y / December / 2)).code,
              GtfsErrorCode::NoDepartures);
    EXPECT_EQ(importError(test::smallFeed(), window(2026y / December / 2, 2026y / December / 1)).code,
              GtfsErrorCode::BadWindow);
}

}  // namespace
}  // namespace tavenmori::gtfs
