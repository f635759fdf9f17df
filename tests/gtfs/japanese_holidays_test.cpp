/*
 * Compares japaneseHolidays against a table of official dates for 2020 to 2030, then spot-checks
 * 2019 and a year outside the rules it covers. Each date is reduced to month * 100 + day. The
 * vectors are compared in order, so the function's output must be sorted, with no duplicates,
 * extra or missing days.
 */
#include "gtfs/japanese_holidays.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tavenmori::gtfs {
namespace {

using namespace std::chrono;

// The national holidays as the Cabinet Office lists them (month * 100 + day), substitute holidays and the
// citizens' holiday included. 2020 and 2021 moved 海の日, スポーツの日 and 山の日 for the Tokyo Games.
const std::map<int, std::vector<int>> kOfficial = {
    {2020, {101, 113, 211, 223, 224, 320, 429, 503, 504, 505, 506, 723, 724, 810, 921, 922, 1103, 1123}},
    {2021, {101, 111, 211, 223, 320, 429, 503, 504, 505, 722, 723, 808, 809, 920, 923, 1103, 1123}},
    {2022, {101, 110, 211, 223, 321, 429, 503, 504, 505, 718, 811, 919, 923, 1010, 1103, 1123}},
    {2023, {101, 102, 109, 211, 223, 321, 429, 503, 504, 505, 717, 811, 918, 923, 1009, 1103, 1123}},
    {2024, {101, 108, 211, 212, 223, 320, 429,  503,  504,  505, 506,
            715, 811, 812, 916, 922, 923, 1014, 1103, 1104, 1123}},
    {2025,
     {101, 113, 211, 223, 224, 320, 429, 503, 504, 505, 506, 721, 811, 915, 923, 1013, 1103, 1123, 1124}},
    {2026, {101, 112, 211, 223, 320, 429, 503, 504, 505, 506, 720, 811, 921, 922, 923, 1012, 1103, 1123}},
    {2027, {101, 111, 211, 223, 321, 322, 429, 503, 504, 505, 719, 811, 920, 923, 1011, 1103, 1123}},
    {2028, {101, 110, 211, 223, 320, 429, 503, 504, 505, 717, 811, 918, 922, 1009, 1103, 1123}},
    {2029,
     {101, 108, 211, 212, 223, 320, 429, 430, 503, 504, 505, 716, 811, 917, 923, 924, 1008, 1103, 1123}},
    {2030,
     {101, 114, 211, 223, 320, 429, 503, 504, 505, 506, 715, 811, 812, 916, 923, 1014, 1103, 1104, 1123}},
};

TEST(JapaneseHolidays, MatchTheOfficialDatesOf2020To2030) {
    for (const auto& [number, expected] : kOfficial) {
        std::vector<int> computed;
        for (const year_month_day& day : japaneseHolidays(year{number})) {
            EXPECT_EQ(day.year(), year{number});
            // For example, 21 September becomes 9 * 100 + 21 = 921.
            computed.push_back(static_cast<int>(static_cast<unsigned>(day.month()) * 100 +
                                                static_cast<unsigned>(day.day())));
        }
        EXPECT_EQ(computed, expected) << number;
    }
}

TEST(JapaneseHolidays, TheAccessionYearAndYearsOutsideTheRules) {
    // 2019 must include 30 April, 1 May, 2 May and 22 October, and must not include 23 December.
    const std::vector<year_month_day> days = japaneseHolidays(2019y);
    for (const year_month_day day :
         {2019y / April / 30, 2019y / May / 1, 2019y / May / 2, 2019y / October / 22}) {
        EXPECT_NE(std::find(days.begin(), days.end(), day), days.end());
    }
    EXPECT_EQ(std::find(days.begin(), days.end(), 2019y / December / 23), days.end());
    // For 2100 the function returns no holidays at all.
    EXPECT_TRUE(japaneseHolidays(2100y).empty());
}

}  // namespace
}  // namespace tavenmori::gtfs
