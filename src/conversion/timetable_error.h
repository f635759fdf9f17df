#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "conversion/timetable_records.h"

namespace tavenmori {

// Why a timetable cannot be sent: a file that does not read, or a list that packs into no image. The values
// of a TimetableError that each code uses are named beside it.
enum class TimetableErrorCode {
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
    ChangedWhileRead,     // the file kept changing while it was read
};

// Which file, which line (1-based; 0 for the whole file), what is wrong, and the values involved.
struct TimetableError {
    TimetableErrorCode code = TimetableErrorCode::EmptyFile;
    std::string path{};
    int line = 0;
    long long value = 0;
    std::string digits{};       // a number as the file writes it, cut after ten digits
    int systemError = 0;        // errno
    std::size_t fileCount = 0;  // how many files, from the list's start, the image would hold

    bool operator==(const TimetableError&) const = default;
};

// The reason in Japanese (UTF-8) that tells the user what to fix.
std::string reasonText(const TimetableError& error);

// "path:line: reason", or "path: reason" for a whole-file problem.
std::string describe(const TimetableError& error);

// Why a line of a timetable that reads is probably not what the user meant: what the device gets differs
// from what the line seems to say. The file is still sent as it reads. The values each code uses are named
// beside it; `text` is CP932 text from the file.
enum class ReadWarningCode {
    NoDepartures,          // not one departure in any block (a file of titles alone may be meant)
    FullWidthLineStart,    // text: the full-width character that starts a line, which is then ignored
    FullWidthInTimeLine,   // text: a full-width digit or colon, skipped between entries; departures
    TimeWithoutColon,      // a time line without ":"; departures
    HourTooManyDigits,     // value: the hour of a time line without ":"; departures
    TimeLineIgnored,       // a line that starts with a digit but has its ":" too far on for a time line
    SeparatorMark,         // text: ",", "." or "/" read as a mark; departures
    UnknownLetterMark,     // text: the letters no letter line explains; departures
    ManyMarks,             // text: the marks of the first such departure; departures
    RepeatedDeparture,     // value: the line that has it first; departures
    UnknownDayMarker,      // text: what the header names instead of a day; value: the header's day mask
    DayMarkerCase,         // text: the marker as written, in the wrong case; value: the day mask
    LetterColonMisplaced,  // a line like "AB:x" or "A：x" that is not read as a letter line
    DollarWithoutItems,    // a dollar line that gives a record with no item
    TitleTooLong,          // value: the title's bytes, less end spaces; text: the title kept
    LetterTextTooLong,     // value: as for a title; text: the text kept
};

// Where a warning is and what it is about: the block its line went to and the departures it concerns.
struct ReadWarning {
    ReadWarningCode code = ReadWarningCode::NoDepartures;
    std::string path{};
    int line = 0;  // 1-based; 0 for the whole file
    std::string text{};
    long long value = 0;
    std::size_t block = 0;
    std::vector<Departure> departures{};
    // The letter or dollar record a warning about one is about, counted in file order.
    std::size_t record = 0;

    bool operator==(const ReadWarning&) const = default;
};

std::string reasonText(const ReadWarning& warning);

// "path:line: 警告: reason", or "path: 警告: reason" for the whole file.
std::string describe(const ReadWarning& warning);

}  // namespace tavenmori
