#pragma once

#include <cstddef>
#include <string>

namespace tavenmori {

// Why a timetable cannot be sent. The values of a ReadError that each code uses are named beside it.
enum class ReadErrorCode {
    CannotOpen,           // systemError
    CannotRead,           // systemError
    NotRegularFile,       // a directory, a device, a FIFO or a socket
    FileTooLarge,         // more than kMaxTimetableFileBytes
    OutOfMemory,          //
    BeyondSizeLimit,      // a size beyond what the program's tables can hold (std::length_error)
    EmptyFile,            //
    NotText,              // a NUL byte, after any conversion
    MalformedUtf8,        // line
    MalformedUtf16,       // line: an odd byte count or an unpaired surrogate
    NotInShiftJis,        // line: a character that CP932 cannot hold
    NoMinute,             // line: a mark with no minute after it
    MinuteAboveLimit,     // line, value: the minute, digits
    TimeTooLarge,         // line, value: the time in service minutes
    DoubleByteMark,       // line, value: the character's code
    TooManyDayHeaders,    // line
    BlockTooLarge,        // line, value: the block's packed size
    TooManyLetters,       // line
    TooManyDollars,       // line
    DollarValueTooLarge,  // line, value, digits
    NoTimetables,         // the list to pack is empty
    NoDayBlocks,          // a file's tables hold no block
    ImageTooLarge,        // value: the image's length with the files up to this one, fileCount
};

// Which file, which line (1-based; 0 for the whole file), what is wrong, and the values involved.
struct ReadError {
    ReadErrorCode code = ReadErrorCode::EmptyFile;
    std::string path{};
    int line = 0;
    long long value = 0;
    std::string digits{};       // a number as the file writes it, cut after ten digits
    int systemError = 0;        // errno
    std::size_t fileCount = 0;  // how many files, from the list's start, the image would hold

    bool operator==(const ReadError&) const = default;
};

// The reason in Japanese (UTF-8) that tells the user what to fix.
std::string reasonText(const ReadError& error);

// "path:line: reason", or "path: reason" for a whole-file problem.
std::string describe(const ReadError& error);

// Why a timetable that reads may not be what the user means to send. It is still sent.
enum class ReadWarningCode {
    NoDepartures,  // not one departure in any block (a file of titles alone may be meant)
};

struct ReadWarning {
    ReadWarningCode code = ReadWarningCode::NoDepartures;
    std::string path{};

    bool operator==(const ReadWarning&) const = default;
};

std::string reasonText(const ReadWarning& warning);

// "path: 警告: reason".
std::string describe(const ReadWarning& warning);

}  // namespace tavenmori
