#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

#include "common/result.h"

namespace tavenmori::emu {

struct StoreError {
    std::string reason;
};

// The emulated device's memory: the last timetable image received, kept as timetable.bin in the data
// directory, with the one before it as timetable.prev.bin. The names are fixed; nothing a client sends
// chooses a path.
class TimetableStore {
  public:
    static constexpr const char* kCurrentName = "timetable.bin";
    static constexpr const char* kPreviousName = "timetable.prev.bin";

    explicit TimetableStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // Creates the directory (owner only) when it is missing.
    Result<std::monostate, StoreError> prepare() const;
    // Replaces timetable.bin atomically: readers see the old image or the new one, never a part.
    Result<std::monostate, StoreError> store(std::span<const std::uint8_t> image) const;

    const std::filesystem::path& directory() const { return directory_; }

  private:
    std::filesystem::path directory_;
};

}  // namespace tavenmori::emu
