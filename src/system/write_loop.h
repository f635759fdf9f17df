#pragma once

// Inside the system library only: the loop of writeAll over a write call of the caller's choice, so that
// the atomic replace can write through calls a test replaces.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavenmori::system {

using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);

bool writeAllThrough(WriteCall write, int fd, std::span<const std::uint8_t> bytes);

}  // namespace tavenmori::system
