#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace tavenmori::test {

// A small feed as its files: weekday, Saturday and Sunday services of two routes past two stops.
// Written with a byte-order mark, quoted commas and line breaks, and columns in an unusual order.
inline std::map<std::string, std::string> smallFeed() {
    return {
        {"stops.txt",
         "\xEF\xBB\xBFstop_name,stop_id,platform_code,stop_code\r\n"
         "森駅前,S1,1,1001\r\n"
         "団地,S2,,\r\n"},
        {"routes.txt", "route_id,route_long_name,route_short_name\nR1,,森01\nR2,急行線,\n"},
        {"trips.txt",
         "service_id,trip_id,route_id,trip_headsign\n"
         "WK,T1,R1,団地行\n"
         "WK,T2,R1,団地行\n"
         "WK,T5,R1,団地行\n"
         "SA,T3,R2,\"団地, 急行\"\n"
         "HO,T4,R1,\"団地\n行\"\n"},
        {"stop_times.txt",
         "trip_id,stop_sequence,stop_id,departure_time,arrival_time,pickup_type\n"
         "T1,1,S1,06:05:00,06:05:00,\n"
         "T1,2,S2,06:20:00,06:20:00,\n"
         "T2,1,S1,24:10:00,,0\n"
         "T2,2,S2,24:30:00,,\n"
         "T5,1,S1,6:35:00,,1\n"
         "T5,2,S2,06:50:00,,\n"
         "T3,2,S2,07:30:00,,\n"
         "T3,1,S1,07:00:00,,\n"
         "T4,1,S1,26:05:00,,\n"
         "T4,2,S2,26:15:00,,\n"},
        {"calendar.txt",
         "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
         "WK,1,1,1,1,1,0,0,20260101,20271231\n"
         "SA,0,0,0,0,0,1,0,20260101,20271231\n"
         "HO,0,0,0,0,0,0,1,20260101,20271231\n"},
    };
}

inline void writeFeed(const std::filesystem::path& folder, const std::map<std::string, std::string>& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, content] : files) {
        std::ofstream(folder / name, std::ios::binary) << content;
    }
}

}  // namespace tavenmori::test
