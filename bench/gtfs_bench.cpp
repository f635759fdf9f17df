// Making the timetable files of every stop of a city operator's feed (100,000 stop_times rows), against
// only reading and parsing the same feed's CSV files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "figure.h"
#include "gtfs/csv_table.h"
#include "gtfs/feed.h"
#include "gtfs/stop_timetables.h"
#include "gtfs/timetable_files.h"
#include "median_reporter.h"
#include "testing/temporary_directory.h"

namespace {

using namespace tavenmori;
using namespace std::chrono;

// The import may take at most three times as long as parsing the same CSV files, and at most one
// second outright; main checks both limits against medians of the repetitions.
constexpr double kTargetRatio = 3.0;
constexpr double kTargetSeconds = 1.0;
constexpr int kRepetitions = 5;
constexpr int kRoutes = 50;
constexpr int kStopsPerTrip = 20;
constexpr int kTripsPerRoute = 100;  // 100,000 stop_times rows in all
// These are the five files writeFeed produces; BM_ParseCsvOnly reads and parses each of them once
// per iteration.
const char* const kFeedFiles[] = {"stops.txt", "routes.txt", "trips.txt", "stop_times.txt", "calendar.txt"};

// Set in main before any benchmark runs; both folders lie inside one temporary directory that
// lives until main returns.
std::filesystem::path feedFolder;
std::filesystem::path outputFolder;

// Each import writes into a new, empty folder, as a first import does: replacing hundreds of files is
// another matter (see docs/performance.md).
std::string freshFolder() {
    // The counter is shared by all benchmarks of the process, so folders 1, 2, 3 … are never
    // reused and no write finds files left by an earlier one.
    static int count = 0;
    const std::filesystem::path folder = outputFolder / std::to_string(++count);
    std::filesystem::create_directory(folder);
    return folder.string();
}

// Hours are not wrapped at 24, which GTFS allows for trips running past midnight: 90,000 seconds
// gives 25:00:00.
std::string clock(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Route r runs both ways along stops 10r to 10r+19, so each stop is served by two routes; weekday,
// Saturday and holiday services, departures from 5:00 to past midnight.
void writeFeed(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream stops(folder / "stops.txt");
    stops << "stop_id,stop_code,stop_name,platform_code\n";
    // Route 49, the last, uses stops 490 to 509, so 500 + 10 stops cover every route; platform
    // codes alternate between 1 and 2.
    for (int stop = 0; stop < kRoutes * 10 + 10; ++stop) {
        stops << "ST" << stop << "," << 10000 + stop << ",\"停留所" << stop << "\"," << 1 + stop % 2 << "\n";
    }
    std::ofstream routes(folder / "routes.txt");
    routes << "route_id,route_short_name,route_long_name,route_type\n";
    for (int route = 0; route < kRoutes; ++route) {
        routes << "R" << route << ",系統" << route << ",,3\n";
    }
    std::ofstream calendar(folder / "calendar.txt");
    calendar << "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
             << "WK,1,1,1,1,1,0,0,20260101,20271231\nSA,0,0,0,0,0,1,0,20260101,20271231\n"
             << "HO,0,0,0,0,0,0,1,20260101,20271231\n";
    std::ofstream trips(folder / "trips.txt");
    trips << "route_id,service_id,trip_id,trip_headsign,direction_id\n";
    std::ofstream times(folder / "stop_times.txt");
    times << "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type,drop_off_type\n";
    for (int route = 0; route < kRoutes; ++route) {
        for (int trip = 0; trip < kTripsPerRoute; ++trip) {
            // Of each route's 100 trips, trips 0–59 run on weekdays, 60–84 on Saturdays and 85–99
            // on holidays. first is the trip's place within its service, and count is the number
            // of trips in that service.
            const char* service = trip < 60 ? "WK" : trip < 85 ? "SA" : "HO";
            const int first = trip < 60 ? trip : trip < 85 ? trip - 60 : trip - 85;
            const int count = trip < 60 ? 60 : trip < 85 ? 25 : 15;
            // Even trips run up the stops and odd ones run down, so each service alternates
            // between the two headsigns.
            const int direction = trip % 2;
            const std::string id = "R" + std::to_string(route) + "_" + std::to_string(trip);
            trips << "R" << route << "," << service << "," << id << ",\"" << (direction ? "駅前" : "団地")
                  << "行\"," << direction << "\n";
            // Departures spread over 20 hours from 5:00: weekday trips every 1,200 s (72,000 /
            // 60), Saturday trips every 2,880 s and holiday trips every 4,800 s, with each route
            // shifted 37 s later than the one before. Weekday trip 59 of route 0 starts at 18,000
            // + 59 × 1,200 = 88,800 s, which is 24:40:00.
            const int start = 5 * 3600 + first * (20 * 3600 / count) + route * 37;
            for (int call = 0; call < kStopsPerTrip; ++call) {
                // Direction 1 calls at the route's stops in reverse, so its call 0 is stop 10r+19.
                const int stop = route * 10 + (direction ? kStopsPerTrip - 1 - call : call);
                // Calls are 150 s apart, with arrival and departure the same; stop_sequence counts
                // from 1.
                const std::string at = clock(start + call * 150);
                times << id << "," << at << "," << at << ",ST" << stop << "," << call + 1 << ",0,0\n";
            }
        }
    }
}

// Four weeks inside the calendar's validity range, so weekday, Saturday and holiday services all
// fall in it.
const gtfs::ImportOptions kAllStops{.from = 2026y / December / 1, .to = 2026y / December / 28};

void BM_ParseCsvOnly(benchmark::State& state) {
    for (auto _ : state) {
        auto source = gtfs::FeedSource::open(feedFolder.string());
        for (const char* name : kFeedFiles) {
            auto bytes = source.value().read(name);
            auto table = gtfs::CsvTable::parse(*bytes.value(), name);
            if (!table) {
                state.SkipWithError(gtfs::describe(table.error()).c_str());
                return;
            }
            // Keeps the parse from being optimised away, since nothing else uses the table.
            benchmark::DoNotOptimize(table.value().rows());
        }
    }
}

void BM_ImportAllStops(benchmark::State& state) {
    // Holds the file count of the last iteration's write, which is reported once as a counter
    // after the loop.
    std::size_t files = 0;
    for (auto _ : state) {
        auto feed = gtfs::loadFeed(feedFolder.string());
        if (!feed) {
            state.SkipWithError(gtfs::describe(feed.error()).c_str());
            return;
        }
        auto outcome = gtfs::makeTimetables(feed.value(), kAllStops);
        if (!outcome) {
            state.SkipWithError(gtfs::describe(outcome.error()).c_str());
            return;
        }
        auto written = gtfs::writeTimetableFiles(freshFolder(), outcome.value().files, false);
        if (!written) {
            state.SkipWithError(gtfs::describe(written.error()).c_str());
            return;
        }
        files = written.value().size();
    }
    state.counters["files"] = static_cast<double>(files);
}

// Where the time goes: reading the feed and making the files in memory, then writing them alone.
void BM_ImportWithoutWriting(benchmark::State& state) {
    for (auto _ : state) {
        auto feed = gtfs::loadFeed(feedFolder.string());
        auto outcome = gtfs::makeTimetables(feed.value(), kAllStops);
        if (!outcome) {
            state.SkipWithError(gtfs::describe(outcome.error()).c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome.value().files.data());
    }
}

void BM_WriteOnly(benchmark::State& state) {
    // The files are made once, outside the timed loop, so the iterations measure writing alone;
    // each iteration writes the same files into a fresh folder.
    const auto outcome = gtfs::makeTimetables(gtfs::loadFeed(feedFolder.string()).value(), kAllStops);
    for (auto _ : state) {
        auto written = gtfs::writeTimetableFiles(freshFolder(), outcome.value().files, false);
        if (!written) {
            state.SkipWithError(gtfs::describe(written.error()).c_str());
            return;
        }
    }
}

// Each benchmark runs five repetitions; MedianReporter keeps each one, and main reads the medians
// once all of them have run.
BENCHMARK(BM_ParseCsvOnly)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ImportAllStops)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ImportWithoutWriting)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_WriteOnly)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    const test::TemporaryDirectory directory;
    feedFolder = directory.path() / "feed";
    outputFolder = directory.path() / "out";
    writeFeed(feedFolder);
    std::filesystem::create_directory(outputFolder);
    // Prints the size of the generated feed: 50 × 100 × 20 = 100,000 rows.
    std::printf("feed: %d stop_times rows, %ju bytes of stop_times.txt\n",
                kRoutes * kTripsPerRoute * kStopsPerTrip,
                static_cast<std::uintmax_t>(std::filesystem::file_size(feedFolder / "stop_times.txt")));

    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto parsing = reporter.medianSeconds("BM_ParseCsvOnly");
    const auto importing = reporter.medianSeconds("BM_ImportAllStops");
    std::optional<double> ratio;
    // The ratio is set only when both medians exist and parsing took a positive time; otherwise it
    // stays empty and is reported as a failed measurement. Parsing in 0.10 s and importing in 0.25
    // s give 2.5, under the target of 3.
    if (parsing && importing && *parsing > 0) {
        ratio = *importing / *parsing;
        std::printf("median: parsing the CSV %.1f ms, importing all stops %.1f ms (%.0f files)\n",
                    *parsing * 1e3, *importing * 1e3,
                    reporter.medianCounter("BM_ImportAllStops", "files").value_or(0));
    }
    // The CPU times and split timings are printed for reading only and do not decide the exit
    // status.
    const auto parsingCpu = reporter.medianCpuSeconds("BM_ParseCsvOnly");
    const auto importingCpu = reporter.medianCpuSeconds("BM_ImportAllStops");
    const auto inMemory = reporter.medianSeconds("BM_ImportWithoutWriting");
    const auto writing = reporter.medianSeconds("BM_WriteOnly");
    if (parsingCpu && importingCpu && inMemory && writing) {
        std::printf("median CPU time: parsing %.1f ms, importing %.1f ms, ratio %.2f\n", *parsingCpu * 1e3,
                    *importingCpu * 1e3, *importingCpu / *parsingCpu);
        std::printf("median: reading and making the files in memory %.1f ms, writing them alone %.1f ms\n",
                    *inMemory * 1e3, *writing * 1e3);
    }
    // Both figures are reported before they are combined, so both lines print even when the first
    // target is missed; the program exits 0 only when both targets are met.
    const bool fast = bench::report({"GTFS import of all stops", importing, kTargetSeconds, "s"});
    const bool near = bench::report({"GTFS import / parsing its CSV", ratio, kTargetRatio, "x"});
    return fast && near ? 0 : 1;
}
