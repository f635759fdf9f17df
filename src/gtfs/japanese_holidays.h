#pragma once

#include <chrono>
#include <vector>

namespace tavenmori::gtfs {

// Japan's national holidays of a year, in date order, by the rules of the law on national holidays:
// fixed days, the Happy Monday days, the equinox days, substitute holidays and the citizens' holiday, with
// the days moved or added in single years kept as a table. Rules are those in force from 2000; years
// outside 2000 to 2099 (where the equinox formula holds) have none.
std::vector<std::chrono::year_month_day> japaneseHolidays(std::chrono::year year);

}  // namespace tavenmori::gtfs
