#include "conversion/timetable_file_content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "conversion/timetable_reader.h"
#include "support/temporary_directory.h"

namespace tavenmori {
namespace {

// Larger than one read, so that an editor can save between two reads of one pass.
std::string timetableOf(char minuteDigit, std::size_t lines) {
    std::string text;
    for (std::size_t line = 0; line < lines; ++line) {
        text += std::string("6:0") + minuteDigit + " 1" + minuteDigit + "\r\n";
    }
    return text;
}

class ChangingFile : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = (directory_.path() / "A.TBL").string();
        save(oldText_);
    }
    // Saves in place, as an editor does that truncates and rewrites the file it opened.
    void save(const std::string& text) const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    }

    test::TemporaryDirectory directory_;
    std::string path_;
    const std::string oldText_ = timetableOf('1', 20000);
    const std::string newText_ = timetableOf('2', 15000);
};

TEST_F(ChangingFile, AFileSavedWhileItIsReadIsReadAgainWhole) {
    int reads = 0;
    const auto content = readTimetableFileContent(path_, [&] {
        if (++reads == 1) {
            save(newText_);
        }
    });
    ASSERT_TRUE(content.ok()) << describe(content.error());
    // Compared as a whole, so that a failure does not print 150 kB.
    EXPECT_TRUE(content.value() == newText_) << content.value().size() << " bytes read";
}

TEST_F(ChangingFile, AFileThatNeverHoldsStillIsRefused) {
    int saves = 0;
    const auto content =
        readTimetableFileContent(path_, [&] { save(++saves % 2 == 0 ? oldText_ : newText_); });
    ASSERT_FALSE(content.ok());
    EXPECT_EQ(content.error(), (ReadError{.code = ReadErrorCode::ChangedWhileRead, .path = path_}));
    EXPECT_EQ(describe(content.error()), path_ + ": 読んでいる間にファイルが変わりました");
    // A few passes, not an endless retry.
    EXPECT_LT(saves, 40);
}

TEST_F(ChangingFile, AFileThatHoldsStillIsReadInOnePass) {
    int reads = 0;
    const auto content = readTimetableFileContent(path_, [&] { ++reads; });
    ASSERT_TRUE(content.ok()) << describe(content.error());
    EXPECT_TRUE(content.value() == oldText_) << content.value().size() << " bytes read";
    // Each read of 64 KiB, then the read that finds the end.
    EXPECT_EQ(reads, static_cast<int>(oldText_.size() / 65536 + 2));
}

// Renaming a new file over the old one, as careful editors save, leaves the open file as it was.
TEST_F(ChangingFile, AFileReplacedByRenameIsReadInItsOldState) {
    int reads = 0;
    const std::string replacement = (directory_.path() / "A.TBL.new").string();
    const auto content = readTimetableFileContent(path_, [&] {
        if (++reads == 1) {
            std::ofstream(replacement, std::ios::binary) << newText_;
            std::filesystem::rename(replacement, path_);
        }
    });
    ASSERT_TRUE(content.ok()) << describe(content.error());
    EXPECT_TRUE(content.value() == oldText_) << content.value().size() << " bytes read";
}

}  // namespace
}  // namespace tavenmori
