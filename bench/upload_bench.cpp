// Uploads of a full image to a real quorvel-emu over its local socket: the time from ConnectServer to
// Completed, the bytes on the wire per image byte, and the client's CPU time during a paced upload.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "counting_relay.h"
#include "figure.h"
#include "median_reporter.h"
#include "testing/emulator_process.h"
#include "testing/forwarding_device_link.h"
#include "timetable_set.h"
#include "upload/socket_device_link.h"
#include "upload/upload_sequence.h"

namespace {

using namespace tavenmori;
using Clock = std::chrono::steady_clock;

// main checks these targets against medians: the time from connect to completed, the wire bytes
// per image byte, and the client's CPU as a percentage of one core during the paced upload.
constexpr double kTargetUploadMilliseconds = 20.0;
constexpr double kTargetWireRatio = 1.1;
constexpr double kTargetCpuPercent = 5.0;
constexpr int kRepetitions = 5;
constexpr int kPacedRepetitions = 3;
// Given to the paced server as --baud.
constexpr const char* kPacedBaud = "115200";
// Passed to every SocketDeviceLink the benchmarks open.
constexpr std::chrono::milliseconds kSilenceBound{10000};

// Holds everything the benchmarks share; main owns it, so the directory and both servers last
// until main returns.
struct Setup {
    test::TemporaryDirectory directory;
    TimetableImage image;
    std::string socketPath;
    std::string pacedSocketPath;
    std::unique_ptr<test::EmulatorProcess> server;
    std::unique_ptr<test::EmulatorProcess> pacedServer;
};
// Set by main before RunSpecifiedBenchmarks, which runs the benchmarks that read it.
Setup* setup = nullptr;

// Passes every call on to the socket link and notes when ConnectServer was called and when the data
// exchange was seen to complete.
class TimedLink : public test::ForwardingDeviceLink {
  public:
    using ForwardingDeviceLink::ForwardingDeviceLink;

    // Two completed exchanges must have been seen. The time runs from the last ConnectServer to
    // the last completion: a connect at t and the second Completed at t + 18 ms give 0.018.
    std::optional<double> connectToCompletedSeconds() const {
        if (exchangesCompleted_ < 2) {
            return std::nullopt;
        }
        return std::chrono::duration<double>(completed_ - connect_).count();
    }

    std::int16_t ConnectServer() override {
        connect_ = Clock::now();
        return ForwardingDeviceLink::ConnectServer();
    }
    void BeginCommToApplet(const char* appletId) override {
        ForwardingDeviceLink::BeginCommToApplet(appletId);
        // Armed after each BeginCommToApplet, so only the first Completed seen after it stamps
        // completed_; later polls that return Completed again do not.
        waiting_ = true;
    }
    std::int32_t GetServerStatus() override {
        const std::int32_t status = ForwardingDeviceLink::GetServerStatus();
        if (waiting_ && status == link_status::kCompleted) {
            waiting_ = false;
            completed_ = Clock::now();
            ++exchangesCompleted_;
        }
        return status;
    }

  private:
    Clock::time_point connect_;
    Clock::time_point completed_;
    bool waiting_ = false;
    int exchangesCompleted_ = 0;
};

// Each upload opens its own link, so every one starts on a new connection.
bool upload(benchmark::State& state, const std::string& socketPath) {
    SocketDeviceLink link(socketPath, kSilenceBound);
    const UploadOutcome outcome =
        UploadSequence::run(setup->image, setup->image.length, WindowHandle{0}, link);
    if (outcome.kind != UploadOutcome::Kind::Completed) {
        state.SkipWithError("the upload did not complete");
        return false;
    }
    return true;
}

// With manual time, each iteration counts only connect-to-completed, not the opening and closing
// of the socket link.
void BM_UploadConnectToCompleted(benchmark::State& state) {
    for (auto _ : state) {
        SocketDeviceLink socketLink(setup->socketPath, kSilenceBound);
        TimedLink link(socketLink);
        const UploadOutcome outcome =
            UploadSequence::run(setup->image, setup->image.length, WindowHandle{0}, link);
        const auto seconds = link.connectToCompletedSeconds();
        if (outcome.kind != UploadOutcome::Kind::Completed || !seconds) {
            state.SkipWithError("the upload did not complete");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

void BM_UploadWireBytes(benchmark::State& state) {
    // The relay sits between the client and the fast server and counts the bytes going each way.
    bench::CountingRelay relay((setup->directory.path() / "relay.sock").string(), setup->socketPath);
    if (!relay.listening()) {
        state.SkipWithError("the relay cannot listen");
        return;
    }
    std::uint64_t uploads = 0;
    for (auto _ : state) {
        if (!upload(state, relay.path())) {
            return;
        }
        ++uploads;
    }
    // Waits until every upload's connection has ended, so the byte counts cover every upload
    // before they are divided.
    if (!relay.waitForEndedConnections(uploads)) {
        state.SkipWithError("the relay did not see every connection end");
        return;
    }
    // Gives bytes per image byte over all uploads of this repetition: five uploads of an N-byte
    // image that move 5.5 N bytes in all give 1.1.
    const double imageBytes = static_cast<double>(uploads * setup->image.length);
    state.counters["to_server_per_image_byte"] = static_cast<double>(relay.bytesToServer()) / imageBytes;
    state.counters["to_client_per_image_byte"] = static_cast<double>(relay.bytesToClient()) / imageBytes;
    state.counters["wire_per_image_byte"] =
        static_cast<double>(relay.bytesToServer() + relay.bytesToClient()) / imageBytes;
}

// Returns the user plus system CPU time of the whole process, in seconds.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_PacedUploadCpu(benchmark::State& state) {
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        const auto wallBefore = Clock::now();
        if (!upload(state, setup->pacedSocketPath)) {
            return;
        }
        wall += std::chrono::duration<double>(Clock::now() - wallBefore).count();
        cpu += cpuSeconds() - cpuBefore;
    }
    // With one iteration per repetition, cpu_seconds is that one upload's CPU time. The percentage
    // divides CPU time by wall time, so 0.02 s of CPU over 2 s gives 1%.
    state.counters["cpu_seconds"] = cpu / static_cast<double>(state.iterations());
    state.counters["cpu_percent_of_one_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
}

BENCHMARK(BM_UploadConnectToCompleted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_UploadWireBytes)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
// Each repetition is a single upload, timed by the wall clock.
BENCHMARK(BM_PacedUploadCpu)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kPacedRepetitions);

// Each server gets its own socket, data directory and log under the temporary directory, with the
// extra arguments appended; on a failed start its output is printed and nullptr is returned.
std::unique_ptr<test::EmulatorProcess> startServer(const std::string& name, std::vector<std::string> extra) {
    const auto& root = setup->directory.path();
    const std::string socketPath = (root / (name + ".sock")).string();
    std::vector<std::string> arguments = {"--socket", socketPath, "--data-dir", (root / name).string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auto server = std::make_unique<test::EmulatorProcess>(arguments, socketPath, root / (name + ".log"));
    if (!server->started()) {
        std::fprintf(stderr, "bench_upload: quorvel-emu did not start:\n%s\n", server->output().c_str());
        return nullptr;
    }
    return server;
}

// What the server keeps equals what was sent.
bool storedImageMatches(const std::string& name) {
    std::ifstream stored(setup->directory.path() / name / "timetable.bin", std::ios::binary);
    // A missing file reads as no bytes, and the two-range std::equal is false when the lengths
    // differ, so a truncated image does not match.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stored), {}};
    const auto sent = setup->image.view();
    return std::equal(bytes.begin(), bytes.end(), sent.begin(), sent.end());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    Setup state;
    setup = &state;
    const auto set = bench::writeFullImageTimetables(state.directory.path());
    if (!set) {
        std::fprintf(stderr, "bench_upload: %s\n", set.error().reason.c_str());
        return 1;
    }
    state.image = set.value().image;
    state.server = startServer("fast", {});
    state.pacedServer = startServer("paced", {"--baud", kPacedBaud});
    if (!state.server || !state.pacedServer) {
        return 1;
    }
    state.socketPath = state.server->socketPath();
    state.pacedSocketPath = state.pacedServer->socketPath();
    std::printf("image of %zu bytes from %zu timetable files; quorvel-emu unpaced and at %s baud\n",
                state.image.length, set.value().paths.size(), kPacedBaud);

    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Checked after all benchmarks, so this compares what each server holds after its last upload.
    bool stored = true;
    for (const char* name : {"fast", "paced"}) {
        const bool matches = storedImageMatches(name);
        std::printf("image stored by the %s server %s the image sent\n", name,
                    matches ? "equals" : "DIFFERS FROM");
        stored = stored && matches;
    }

    const auto seconds = reporter.medianSeconds("BM_UploadConnectToCompleted");
    // An empty median stays empty rather than becoming 0 ms.
    const std::optional<double> milliseconds = seconds ? std::optional(*seconds * 1e3) : std::nullopt;
    const auto wire = reporter.medianCounter("BM_UploadWireBytes", "wire_per_image_byte");
    const auto cpu = reporter.medianCounter("BM_PacedUploadCpu", "cpu_percent_of_one_core");
    // The exit status depends on every figure being measured and both stored images matching;
    // whether each target was met is printed but does not change it.
    bench::report({"upload, ConnectServer to Completed", milliseconds, kTargetUploadMilliseconds, "ms"});
    bench::report({"upload, bytes on the wire per image byte", wire, kTargetWireRatio, "bytes"});
    bench::report({"paced upload, client CPU time / wall time", cpu, kTargetCpuPercent, "% of one core"});
    return milliseconds && wire && cpu && stored ? 0 : 1;
}
