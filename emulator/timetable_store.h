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

// The steps of a store, each reached once it is done; a test may stop the program at any of them.
enum class StoreStep {
    Staged,         // the new image is written and flushed under a temporary name
    Kept,           // the current image has a second name, kKeptName, for the previous one to take
    Committed,      // the new image is timetable.bin
    PreviousMoved,  // the image before it is timetable.prev.bin
};
using StoreStepHook = void (*)(StoreStep step);

// The emulated device's memory: the last timetable image received, kept as timetable.bin in the data
// directory, with the one before it as timetable.prev.bin. The names are fixed; nothing a client sends
// chooses a path. The directory is this user's own and private, held open, and every file in it is
// reached through that descriptor; no file is ever written through a link. However the program is
// stopped, timetable.bin is a whole image, and once the store is opened again timetable.prev.bin is the
// image before it (or absent): the previous name changes only after a new image is committed, and opening
// finishes or undoes what a stopped store left.
class TimetableStore {
  public:
    static constexpr const char* kCurrentName = "timetable.bin";
    static constexpr const char* kPreviousName = "timetable.prev.bin";
    // The current image's second name while a store runs.
    static constexpr const char* kKeptName = ".timetable.prev.bin.kept";

    // The store in `directory`, which is created (owner only) when missing and refused when it is not
    // this user's own and private. What a store that was stopped left there is finished or removed.
    static Result<TimetableStore, StoreError> open(const std::filesystem::path& directory);

    // Replaces timetable.bin atomically: readers see the old image or the new one, never a part.
    // `reached`, when given, is told each step as it is done.
    Result<std::monostate, StoreError> store(std::span<const std::uint8_t> image,
                                             StoreStepHook reached = nullptr) const;

    const std::filesystem::path& directory() const { return directory_; }

  private:
    TimetableStore(std::filesystem::path directory, system::UniqueFd directoryFd)
        : directory_(std::move(directory)), directoryFd_(std::move(directoryFd)) {}

    Result<std::monostate, StoreError> keepCurrent() const;
    // Removes staged files and settles the kept name after a store that did not end.
    Result<std::monostate, StoreError> recover() const;

    std::filesystem::path directory_;
    system::UniqueFd directoryFd_;
};

}  // namespace tavenmori::emu
