/*
 * Creates a uniquely named directory under the system temporary directory on construction and
 * deletes it, with its contents, on destruction.
 */
#include "testing/temporary_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "system/error_text.h"

namespace tavenmori::test {

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavenmori-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so `pattern` then holds the created
    // directory's path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory " + pattern + ": " +
                                 system::errorText(errno));
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Uses the error_code overload so the destructor never throws; a failed removal is ignored.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tavenmori::test
