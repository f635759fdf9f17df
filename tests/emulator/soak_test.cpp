// A thousand uploads of different images, one after another, through one device link to one quorvel-emu:
// every image is stored exactly as sent, and neither the client's nor the server's memory grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <vector>

#include "conversion/timetable_image.h"
#include "testing/generated_images.h"
#include "testing/upload_harness.h"
#include "upload/socket_device_link.h"
#include "upload/upload_sequence.h"

namespace tavenmori {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kUploads = 1000;
constexpr std::size_t kDistinctImages = 100;
// Every this many images fills the device to its last byte.
constexpr std::size_t kFullImageEvery = 20;
constexpr std::size_t kMaxFiles = 6;
// Memory is measured once this many uploads have warmed everything up, and again at the end.
constexpr std::size_t kWarmUpUploads = 100;
constexpr std::size_t kAllowedGrowthBytes = 2 * 1024 * 1024;
constexpr std::chrono::milliseconds kSilenceBound{10000};

// AddressSanitizer keeps freed memory in quarantine, so resident memory grows regardless; leaks are
// LeakSanitizer's to find in that build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryMeaningful = false;
#elif defined(__has_feature)
constexpr bool kResidentMemoryMeaningful = !__has_feature(address_sanitizer);
#else
constexpr bool kResidentMemoryMeaningful = true;
#endif

// Images of lengths spread evenly on a logarithmic scale from the smallest a file can make to the
// capacity, of one to kMaxFiles files, a few of them exactly kImageCapacity bytes.
std::vector<TimetableImage> varietyOfImages() {
    std::mt19937 random(2024);
    std::vector<TimetableImage> images;
    for (std::size_t i = 0; i < kDistinctImages; ++i) {
        std::size_t length = kImageCapacity;
        if (i % kFullImageEvery != 0) {
            const double smallest = static_cast<double>(test::generated::kMinFileBytes + 1);
            length = static_cast<std::size_t>(std::exp(std::uniform_real_distribution<double>(
                std::log(smallest), std::log(static_cast<double>(kImageCapacity)))(random)));
        }
        const std::size_t mostFiles = std::min(kMaxFiles, (length - 1) / test::generated::kMinFileBytes);
        const std::size_t files = std::uniform_int_distribution<std::size_t>(1, mostFiles)(random);
        const auto data = test::timetableFilesOf(length, files, static_cast<std::uint32_t>(random()));
        if (!data) {
            ADD_FAILURE() << "no timetable of " << files << " files makes " << length << " bytes";
            return {};
        }
        auto image = TimetableImageBuilder::build(*data);
        if (!image || image.value().length != length) {
            ADD_FAILURE() << "the builder did not make the " << length << " bytes asked for";
            return {};
        }
        images.push_back(std::move(image).value());
    }
    return images;
}

std::size_t megabytes(std::size_t bytes) {
    return bytes / (1024 * 1024);
}

class Soak : public test::EmulatorTest {};

TEST_F(Soak, ThousandUploadsAreStoredByteForByteWithoutMemoryGrowth) {
    const std::vector<TimetableImage> images = varietyOfImages();
    ASSERT_EQ(images.size(), kDistinctImages);
    std::size_t fullImages = 0;
    std::size_t smallest = kImageCapacity;
    for (const TimetableImage& image : images) {
        fullImages += image.length == kImageCapacity ? 1 : 0;
        smallest = std::min(smallest, image.length);
    }
    ASSERT_GE(fullImages, kDistinctImages / kFullImageEvery);

    test::EmulatorProcess& server = start();
    ASSERT_TRUE(server.started());
    SocketDeviceLink link(socketPath(), kSilenceBound);

    std::optional<std::size_t> serverAfterWarmUp;
    std::optional<std::size_t> clientAfterWarmUp;
    const auto began = Clock::now();
    for (std::size_t i = 0; i < kUploads; ++i) {
        // Consecutive uploads always differ, so a store that did not happen cannot pass for one.
        const TimetableImage& image = images[i % images.size()];
        const UploadOutcome outcome = UploadSequence::run(image, image.length, test::kTestWindow, link);
        ASSERT_EQ(outcome, (UploadOutcome{UploadOutcome::Kind::Completed, 0, {}})) << "upload " << i;
        const std::vector<std::uint8_t> kept = test::readFile(stored());
        ASSERT_TRUE(std::equal(kept.begin(), kept.end(), image.view().begin(), image.view().end()))
            << "upload " << i << " of " << image.length << " bytes stored as " << kept.size() << " bytes";
        if (i + 1 == kWarmUpUploads) {
            serverAfterWarmUp = test::residentBytes(server.pid());
            clientAfterWarmUp = test::residentBytes();
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    const std::optional<std::size_t> serverAtEnd = test::residentBytes(server.pid());
    const std::optional<std::size_t> clientAtEnd = test::residentBytes();
    EXPECT_TRUE(test::exitedCleanly(server.stop())) << server.output();

    ASSERT_TRUE(serverAfterWarmUp && clientAfterWarmUp && serverAtEnd && clientAtEnd);
    std::cout << kUploads << " uploads of " << images.size() << " images (" << smallest << " to "
              << kImageCapacity << " bytes, " << fullImages << " full) in " << took.count() << " ms\n"
              << "resident memory after " << kWarmUpUploads << " uploads and at the end: server "
              << *serverAfterWarmUp << " -> " << *serverAtEnd << " bytes, client " << *clientAfterWarmUp
              << " -> " << *clientAtEnd << " bytes" << std::endl;
    RecordProperty("uploads_ms", static_cast<int>(took.count()));
    RecordProperty("server_rss_warm", static_cast<int>(*serverAfterWarmUp));
    RecordProperty("server_rss_end", static_cast<int>(*serverAtEnd));
    RecordProperty("client_rss_warm", static_cast<int>(*clientAfterWarmUp));
    RecordProperty("client_rss_end", static_cast<int>(*clientAtEnd));
    if (kResidentMemoryMeaningful) {
        EXPECT_LE(*serverAtEnd, *serverAfterWarmUp + kAllowedGrowthBytes)
            << "the server grew by " << megabytes(*serverAtEnd - *serverAfterWarmUp) << " MiB";
        EXPECT_LE(*clientAtEnd, *clientAfterWarmUp + kAllowedGrowthBytes)
            << "the client grew by " << megabytes(*clientAtEnd - *clientAfterWarmUp) << " MiB";
    }
}

}  // namespace
}  // namespace tavenmori
