#pragma once

#include <QFont>

namespace tavenmori {

// The window's Japanese typeface at `pointSize`, regular weight, for every text it draws in Japanese:
// Latin letters and digits beside Japanese text come from the same face.
QFont japaneseFont(double pointSize);

}  // namespace tavenmori
