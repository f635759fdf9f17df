/*
 * Writes files through an atomic replace, and reads image files with a cap of one byte past the
 * image capacity.
 */
#include "image_file.h"

#include <cerrno>
#include <fstream>

#include "conversion/timetable_image.h"
#include "system/atomic_replace.h"
#include "system/error_text.h"

namespace tavenmori::cli {

Result<std::size_t, std::string> writeFileAtomically(const std::string& path,
                                                     std::span<const std::uint8_t> bytes) {
    const auto replaced = system::replaceRegularFile(path, bytes);
    // When only the directory could not be flushed, the file is already complete.
    if (!replaced && replaced.error().step != system::ReplaceStep::SyncDirectory) {
        return Failure{replaced.error().message};
    }
    // A failed directory sync still counts as success and returns the full byte count.
    return bytes.size();
}

Result<std::vector<std::uint8_t>, std::string> readImageFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Failure{system::errorText(errno)};
    }
    // If gcount comes back as kImageCapacity + 1, the file is larger than any image; for example,
    // with capacity 20001, a 30000-byte file yields 20002 bytes.
    std::vector<std::uint8_t> bytes(kImageCapacity + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reaching the end of the file sets eof and fail but not bad, so a file shorter than the
    // buffer is not an error here.
    if (file.bad()) {
        return Failure{system::errorText(errno)};
    }
    // The buffer shrinks to what was actually read, which is zero for an empty file.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

}  // namespace tavenmori::cli
