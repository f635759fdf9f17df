#include "gtfs/japanese_holidays.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavenmori::gtfs {
namespace {

using namespace std::chrono;

constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2099;

// The Monday holidays: the n-th Monday of a month.
sys_days nthMonday(year y, month m, unsigned n) {
    return sys_days{y / m / Monday[n]};
}

// The equinox days by the usual formula, which matches the Cabinet's announcements from 1980 to 2099.
unsigned equinoxDay(int y, double base) {
    const int since = y - 1980;
    return static_cast<unsigned>(std::floor(base + 0.242194 * since - std::floor(since / 4.0)));
}

struct MovedDay {
    int year;
    unsigned month;
    unsigned day;
    bool added;  // false: the rule's date of this holiday is not one this year
};

// Single years: the holidays moved for the Tokyo Games (2020, 2021) and the days of the accession (2019).
constexpr std::array kMovedDays = {
    MovedDay{2019, 5, 1, true},   MovedDay{2019, 10, 22, true},  MovedDay{2020, 7, 20, false},
    MovedDay{2020, 7, 23, true},  MovedDay{2020, 10, 12, false}, MovedDay{2020, 7, 24, true},
    MovedDay{2020, 8, 11, false}, MovedDay{2020, 8, 10, true},   MovedDay{2021, 7, 19, false},
    MovedDay{2021, 7, 22, true},  MovedDay{2021, 10, 11, false}, MovedDay{2021, 7, 23, true},
    MovedDay{2021, 8, 11, false}, MovedDay{2021, 8, 8, true},
};

std::vector<sys_days> namedHolidays(int y) {
    const year yy{y};
    std::vector<sys_days> dates = {
        sys_days{yy / January / 1},
        nthMonday(yy, January, 2),
        sys_days{yy / February / 11},
        sys_days{yy / March / day{equinoxDay(y, 20.8431)}},
        sys_days{yy / April / 29},
        sys_days{yy / May / 3},
        sys_days{yy / May / 4},
        sys_days{yy / May / 5},
        sys_days{yy / September / day{equinoxDay(y, 23.2488)}},
        nthMonday(yy, October, 2),
        sys_days{yy / November / 3},
        sys_days{yy / November / 23},
    };
    if (y >= 2020) {
        dates.push_back(sys_days{yy / February / 23});
    } else if (y <= 2018) {
        dates.push_back(sys_days{yy / December / 23});
    }
    dates.push_back(y >= 2003 ? nthMonday(yy, July, 3) : sys_days{yy / July / 20});
    dates.push_back(y >= 2003 ? nthMonday(yy, September, 3) : sys_days{yy / September / 15});
    if (y >= 2016) {
        dates.push_back(sys_days{yy / August / 11});
    }
    for (const MovedDay& moved : kMovedDays) {
        if (moved.year != y) {
            continue;
        }
        const sys_days date{yy / month{moved.month} / day{moved.day}};
        if (moved.added) {
            dates.push_back(date);
        } else {
            std::erase(dates, date);
        }
    }
    std::sort(dates.begin(), dates.end());
    return dates;
}

}  // namespace

std::vector<year_month_day> japaneseHolidays(year y) {
    const int number = static_cast<int>(y);
    if (number < kFirstYear || number > kLastYear) {
        return {};
    }
    const std::vector<sys_days> named = namedHolidays(number);
    const auto isNamed = [&named](sys_days date) {
        return std::binary_search(named.begin(), named.end(), date);
    };
    std::vector<sys_days> dates = named;
    // A day between two holidays is a holiday too (the citizens' holiday).
    for (std::size_t i = 0; i + 1 < named.size(); ++i) {
        if (named[i + 1] - named[i] == days{2} && weekday{named[i] + days{1}} != Sunday) {
            dates.push_back(named[i] + days{1});
        }
    }
    // A holiday on a Sunday gives the next day that is no holiday (substitute holiday).
    for (const sys_days date : named) {
        if (weekday{date} != Sunday) {
            continue;
        }
        sys_days next = date + days{1};
        while (isNamed(next)) {
            next += days{1};
        }
        dates.push_back(next);
    }
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    std::vector<year_month_day> result;
    for (const sys_days date : dates) {
        if (year_month_day{date}.year() == y) {
            result.emplace_back(date);
        }
    }
    return result;
}

}  // namespace tavenmori::gtfs
