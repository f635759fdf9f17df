#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

#include "common/result.h"
#include "system/file_descriptor.h"

namespace tavenmori::emu {

struct StoreError {
    std::string reason;
};

// The emulated device's memory: the last timetable image received, kept as timetable.bin in the data
// directory, with the one before it as timetable.prev.bin. The names are fixed; nothing a client sends
// chooses a path. The directory is this user's own and private, held open, and every file in it is
// reached through that descriptor; no file is ever written through a link.
class TimetableStore {
  public:
    static constexpr const char* kCurrentName = "timetable.bin";
    static constexpr const char* kPreviousName = "timetable.prev.bin";

    // The store in `directory`, which is created (owner only) when missing and refused when it is not
    // this user's own and private.
    static Result<TimetableStore, StoreError> open(const std::filesystem::path& directory);

    // Replaces timetable.bin atomically: readers see the old image or the new one, never a part.
    Result<std::monostate, StoreError> store(std::span<const std::uint8_t> image) const;

    const std::filesystem::path& directory() const { return directory_; }

  private:
    TimetableStore(std::filesystem::path directory, system::UniqueFd directoryFd)
        : directory_(std::move(directory)), directoryFd_(std::move(directoryFd)) {}

    Result<std::monostate, StoreError> keepPrevious() const;

    std::filesystem::path directory_;
    system::UniqueFd directoryFd_;
};

}  // namespace tavenmori::emu
