// Reading and packing a list of timetables that fills the image, against only reading the same files'
// bytes into memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "conversion/timetable_image.h"
#include "conversion/timetable_reader.h"
#include "figure.h"
#include "median_reporter.h"
#include "testing/emulator_process.h"
#include "timetable_set.h"

namespace {

using namespace tavenmori;

// The figure is met when the median wall time of reading and packing stays under this multiple of
// the median time of only reading the bytes.
constexpr double kTargetRatio = 3.0;
// Each benchmark runs this many times, so the reporter has several results per name to take
// medians from.
constexpr int kRepetitions = 5;

// Filled once by main before any benchmark runs; every benchmark reads the same list.
std::vector<std::string> paths;

// Deleter for unique_ptr, so the file is closed on every return.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The same reads the reader makes: the whole file through stdio into a string.
std::string fileBytes(const std::string& path) {
    std::string content;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    // A file that cannot be opened gives an empty string, with no error.
    if (!file) {
        return content;
    }
    char buffer[8192];
    std::size_t count = 0;
    // Appends 8 KiB chunks until fread returns 0, at end of file or on a read error.
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, count);
    }
    return content;
}

// Sizes on disk, used by both timed read benchmarks so that their bytes per second cover the same
// text.
std::size_t totalFileBytes() {
    std::size_t total = 0;
    for (const std::string& path : paths) {
        total += std::filesystem::file_size(path);
    }
    return total;
}

// Reads every file in list order, as the transfer does; false, with the benchmark failed, at a bad one.
bool readAll(benchmark::State& state, std::vector<TimetableFileData>& files) {
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        auto data = TimetableReader::read(path);
        if (!data) {
            // After SkipWithError the caller returns at once instead of going on with its loop.
            state.SkipWithError(describe(data.error()).c_str());
            return false;
        }
        files.push_back(std::move(data.value()));
    }
    return true;
}

void BM_ReadBytes(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& path : paths) {
            std::string bytes = fileBytes(path);
            // These keep the compiler from dropping the read as unused.
            benchmark::DoNotOptimize(bytes.data());
            benchmark::ClobberMemory();
        }
    }
    // For example, 100 iterations over 200000 bytes of files report 20000000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalFileBytes()));
}

void BM_ReadAndPack(benchmark::State& state) {
    std::size_t imageLength = 0;
    for (auto _ : state) {
        // A new vector each iteration, so reading is timed along with packing.
        std::vector<TimetableFileData> files;
        if (!readAll(state, files)) {
            return;
        }
        const auto image = TimetableImageBuilder::build(files);
        if (!image) {
            // The build error is turned into a timetable error with an empty context only to get
            // its reason text.
            state.SkipWithError(reasonText(asTimetableError(image.error(), {})).c_str());
            return;
        }
        imageLength = image.value().length;
        benchmark::DoNotOptimize(imageLength);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalFileBytes()));
    state.counters["image_bytes"] = static_cast<double>(imageLength);
}

// Where the time goes: parsing bytes already in memory, and packing files already read.
void BM_ParseOnly(benchmark::State& state) {
    // Files are read before the timed loop, so only parsing is measured.
    std::vector<std::string> contents;
    for (const std::string& path : paths) {
        contents.push_back(fileBytes(path));
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            auto data = TimetableReader::parse(contents[i], paths[i]);
            if (!data) {
                state.SkipWithError(describe(data.error()).c_str());
                return;
            }
            benchmark::DoNotOptimize(data.value().blocks.data());
        }
    }
}

void BM_PackOnly(benchmark::State& state) {
    // Read once outside the timed loop; each iteration packs the same parsed files.
    std::vector<TimetableFileData> files;
    if (!readAll(state, files)) {
        return;
    }
    for (auto _ : state) {
        const auto image = TimetableImageBuilder::build(files);
        benchmark::DoNotOptimize(image.value().length);
    }
}

BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ReadAndPack)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_PackOnly)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    const test::TemporaryDirectory directory;
    const auto set = bench::writeFullImageTimetables(directory.path());
    if (!set) {
        std::fprintf(stderr, "bench_conversion: %s\n", set.error().reason.c_str());
        return 1;
    }
    paths = set.value().paths;
    std::printf("%zu timetable files, %zu bytes of text, packing to %zu image bytes\n", paths.size(),
                totalFileBytes(), set.value().image.length);

    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto baseline = reporter.medianSeconds("BM_ReadBytes");
    const auto conversion = reporter.medianSeconds("BM_ReadAndPack");
    std::optional<double> ratio;
    // No ratio when either median is missing or the baseline is zero; for example, 0.4 ms reading
    // and 1.0 ms converting give 2.5, under the target.
    if (baseline && conversion && *baseline > 0) {
        ratio = *conversion / *baseline;
        std::printf("median: reading %.1f us, reading and packing %.1f us\n", *baseline * 1e6,
                    *conversion * 1e6);
    }
    const auto parsing = reporter.medianSeconds("BM_ParseOnly");
    const auto packing = reporter.medianSeconds("BM_PackOnly");
    if (parsing && packing) {
        std::printf("median: parsing alone %.1f us, packing alone %.1f us\n", *parsing * 1e6, *packing * 1e6);
    }
    // CPU-time medians are printed for information only and do not enter the figure.
    const auto baselineCpu = reporter.medianCpuSeconds("BM_ReadBytes");
    const auto conversionCpu = reporter.medianCpuSeconds("BM_ReadAndPack");
    if (baselineCpu && conversionCpu && *baselineCpu > 0) {
        std::printf("median CPU time: reading %.1f us, reading and packing %.1f us, ratio %.2f\n",
                    *baselineCpu * 1e6, *conversionCpu * 1e6, *conversionCpu / *baselineCpu);
    }
    bench::report({"conversion time / reading the bytes", ratio, kTargetRatio, "x"});
    // Exits 1 only when the ratio could not be measured; a missed target still exits 0, as the
    // result of report is not used.
    return ratio ? 0 : 1;
}
