#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "conversion/timetable_error.h"

namespace tavenmori {

// What one listed file would be in the image.
struct FileCheck {
    std::size_t imageBytes = 0;  // its file section; 0 when it cannot be read
    std::optional<TimetableError> error{};
    std::vector<ReadWarning> warnings{};  // in line order

    bool operator==(const FileCheck&) const = default;
};

// What the list would make, checked before sending: every file, even past the image's capacity.
struct ListCheck {
    std::vector<FileCheck> files{};  // in list order
    std::size_t imageBytes = 0;      // the image of the files that read, however long; 0 when none does

    bool fits() const;
    bool operator==(const ListCheck&) const = default;
};

// Reads every file at `paths` and measures it in the image. Safe on any thread. Once `stop` is requested it
// reads no further file, and what it returns is incomplete.
ListCheck checkTimetables(std::span<const std::string> paths, std::stop_token stop = {});
// The same, asking `proceed` before each file: once it says no, it reads no further file.
ListCheck checkTimetables(std::span<const std::string> paths, const std::function<bool()>& proceed);

}  // namespace tavenmori
