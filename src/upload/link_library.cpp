/*
 * Loads a device link library from an absolute path, checking the file before loading it and
 * resolving its operations by name. On POSIX, every folder above the resolved file must guard its
 * entries, and the file, opened without following links, must pass fileTrust before dlopen. On
 * Windows only the regular-file status is checked. A library missing any required operation is
 * closed and refused, while the progress operation may be absent. loadLinkLibrary caches each
 * successful load by path, so every link for one path shares one operations table, and that
 * library is never closed.
 */
#include "upload/link_library.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "system/file_descriptor.h"
#include "system/private_directory.h"
#endif

namespace tavenmori {

namespace {

using Kind = LinkLibraryProblem::Kind;

// Each helper fills only the fields its kind of problem reports, leaving the rest default.
Failure<LinkLibraryProblem> refused(Kind kind, const std::string& path) {
    return Failure{LinkLibraryProblem{.kind = kind, .path = path}};
}

Failure<LinkLibraryProblem> cannotOpen(const std::string& path, int error) {
    return Failure{LinkLibraryProblem{.kind = Kind::CannotOpen, .path = path, .error = error}};
}

Failure<LinkLibraryProblem> notALibrary(const std::string& path, std::string loaderText) {
    return Failure{
        LinkLibraryProblem{.kind = Kind::NotALibrary, .path = path, .loaderText = std::move(loaderText)}};
}

#ifdef _WIN32
// Windows (written for it, not built here): LoadLibraryW takes the absolute path, and GetProcAddress finds
// each operation by its undecorated name, which a 32-bit library exports through its module-definition
// file. Who may write to the file is a matter of its access control list, which is left to the system.
using LibraryHandle = HMODULE;

Result<LibraryHandle, LinkLibraryProblem> openLibrary(const std::string& path) {
    const std::filesystem::path file(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error) {
        // std::filesystem::status follows links; its error code becomes the CannotOpen reason.
        return cannotOpen(path, error.value());
    }
    if (!std::filesystem::is_regular_file(status)) {
        return refused(Kind::NotARegularFile, path);
    }
    const HMODULE module = ::LoadLibraryW(file.wstring().c_str());
    if (module == nullptr) {
        return notALibrary(path, "LoadLibraryW: error " + std::to_string(::GetLastError()));
    }
    return module;
}

void* librarySymbol(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(library, name));
}

void closeLibrary(LibraryHandle library) {
    ::FreeLibrary(library);
}
#else
using LibraryHandle = void*;

Result<LibraryHandle, LinkLibraryProblem> openLibrary(const std::string& path) {
    // The path without links is what is checked and loaded: once no folder on the way lets another user
    // swap what is in it, what loads is the file checked.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    // realpath fails on a missing file or a link loop; errno then carries the reason.
    if (!resolved) {
        return cannotOpen(path, errno);
    }
    const std::filesystem::path file(resolved.get());
    // Walks from the file's folder up to and including the root, which is the folder that is its
    // own parent. For /opt/q/lib.so it checks /opt/q, /opt and /.
    for (std::filesystem::path folder = file.parent_path();; folder = folder.parent_path()) {
        struct stat status {};
        // lstat judges the folder itself; realpath has already removed the links on the way.
        if (::lstat(folder.c_str(), &status) != 0) {
            return cannotOpen(path, errno);
        }
        if (!system::guardsItsEntries(status)) {
            return Failure{
                LinkLibraryProblem{.kind = Kind::UnguardedFolder, .path = path, .folder = folder.string()}};
        }
        if (folder == folder.parent_path()) {
            break;
        }
    }
    // Without blocking, so that a FIFO at the path is refused rather than waited on.
    const system::UniqueFd opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat status {};
    // !opened is tested first, so errno comes from whichever of open or fstat failed.
    if (!opened || ::fstat(opened.get(), &status) != 0) {
        return cannotOpen(path, errno);
    }
    switch (system::fileTrust(status)) {
        case system::FileTrust::Trusted:
            break;
        case system::FileTrust::NotARegularFile:
            return refused(Kind::NotARegularFile, path);
        case system::FileTrust::AnotherOwner:
            return Failure{
                LinkLibraryProblem{.kind = Kind::AnotherOwner, .path = path, .owner = status.st_uid}};
        case system::FileTrust::WritableByOthers:
            return refused(Kind::WritableByOthers, path);
    }
    ::dlerror();
    // RTLD_NOW resolves all symbols now, so a missing dependency fails here, not at the first
    // call; RTLD_LOCAL keeps the library's symbols out of later loads.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* said = ::dlerror();
        std::string text = said != nullptr ? said : "";
        // The loader names the file before its reason; the message names it already.
        if (const std::string prefix = file.string() + ": "; text.starts_with(prefix)) {
            text.erase(0, prefix.size());
        }
        return notALibrary(path, std::move(text));
    }
    return library;
}

void* librarySymbol(LibraryHandle library, const char* name) {
    return ::dlsym(library, name);
}

void closeLibrary(LibraryHandle library) {
    ::dlclose(library);
}
#endif

// Whether the library exports `name`, which `operation` then calls.
template <typename Function>
bool resolve(LibraryHandle library, const char* name, Function*& operation) {
    // A null symbol means the library does not export that name.
    operation = reinterpret_cast<Function*>(librarySymbol(library, name));
    return operation != nullptr;
}

Result<LinkLibraryOperations, LinkLibraryProblem> load(const std::string& path) {
    // A relative path is refused before any file is touched, since it would resolve against the
    // working directory.
    if (!std::filesystem::path(path).is_absolute()) {
        return refused(Kind::RelativePath, path);
    }
    auto opened = openLibrary(path);
    if (!opened) {
        return Failure{opened.error()};
    }
    const LibraryHandle library = opened.value();
    LinkLibraryOperations operations;
    // Collects every absent name, so the problem lists them all rather than only the first.
    std::vector<std::string> missing;
#define TAVENMORI_RESOLVE(operation)                               \
    do {                                                           \
        if (!resolve(library, #operation, operations.operation)) { \
            missing.emplace_back(#operation);                      \
        }                                                          \
    } while (false)
    TAVENMORI_RESOLVE(ConnectServer);
    TAVENMORI_RESOLVE(GetCommunicationState);
    TAVENMORI_RESOLVE(SetJob);
    TAVENMORI_RESOLVE(SetCommunicationState);
    TAVENMORI_RESOLVE(InitializeServer);
    TAVENMORI_RESOLVE(BeginCommToApplet);
    TAVENMORI_RESOLVE(Send_1byteHexNumData);
    TAVENMORI_RESOLVE(Send_2byteHexNumData);
    TAVENMORI_RESOLVE(PackData);
    TAVENMORI_RESOLVE(SetReceiveMode);
    TAVENMORI_RESOLVE(StartCommunication);
    TAVENMORI_RESOLVE(GetServerStatus);
    TAVENMORI_RESOLVE(EndCommToApplet);
    TAVENMORI_RESOLVE(Get_SWData);
    TAVENMORI_RESOLVE(DisConnectServer);
#undef TAVENMORI_RESOLVE
    if (!missing.empty()) {
        // A refused library is closed, not left loaded.
        closeLibrary(library);
        return Failure{LinkLibraryProblem{
            .kind = Kind::MissingOperations, .path = path, .missingOperations = std::move(missing)}};
    }
    // The result is ignored because this operation is optional; it stays null when absent, and
    // exchangeProgress checks for that.
    resolve(library, "QuorvelLink_ExchangeProgress", operations.QuorvelLink_ExchangeProgress);
    return operations;
}

}  // namespace

Result<const LinkLibraryOperations*, LinkLibraryProblem> loadLinkLibrary(const std::string& path) {
    // Function statics are shared by every link in the process; the mutex keeps loads from several
    // threads from racing on the map.
    static std::mutex mutex;
    static std::map<std::string, LinkLibraryOperations> loaded;
    const std::lock_guard lock(mutex);
    // Only successes are cached, so a path that failed is checked and loaded afresh on the next
    // call.
    if (const auto found = loaded.find(path); found != loaded.end()) {
        return &found->second;
    }
    auto operations = load(path);
    if (!operations) {
        return Failure{operations.error()};
    }
    // std::map nodes do not move when others are inserted, so the returned pointer stays valid as
    // more paths load.
    return &loaded.emplace(path, operations.value()).first->second;
}

}  // namespace tavenmori
