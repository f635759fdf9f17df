/*
 * Turns the window's designed layout, kept in twips, into pixel rectangles at the screen's dots
 * per inch, and hands any extra client room to the lists. placesIn first places every control at
 * its designed size through placed and pixels, then widens and heightens Dir1, File1 and ListView1
 * and shifts the controls beside and below them by the same amounts. transferListColumns decides
 * on its own whether ListView1 is wide enough to show a folder column beside the file name.
 */
#include "ui/form1_layout.h"

#include <QtMath>
#include <algorithm>

namespace tavenmori {

namespace {

// 1440 twips make one inch, so at 96 dpi 15 twips make one pixel.
constexpr int kTwipsPerInch = 1440;

// Places in twips within the client area, as the window was laid out.
struct Place {
    int left;
    int top;
    int width;
    int height;
};
constexpr int kClientWidth = 7215;
constexpr int kClientHeight = 4920;
constexpr Place kCommand1 = {960, 4320, 5295, 495};
constexpr Place kDrive1 = {120, 480, 2055, 315};
constexpr Place kLabel1 = {1080, 120, 2175, 255};
constexpr Place kFrame1 = {4560, 0, 15, 4095};
constexpr Place kDir1 = {120, 900, 2055, 2790};
constexpr Place kFile1 = {2280, 480, 2055, 3210};
constexpr Place kLabel2 = {5040, 120, 1815, 255};
constexpr Place kListView1 = {4800, 480, 2295, 3210};
constexpr Place kCommand2 = {120, 3840, 4215, 375};
constexpr Place kCommand3 = {4800, 3840, 2295, 375};

constexpr double kFileNameColumnShare = 0.97;
// Wider than designed by this much, ListView1 has room for a folder of about twenty characters.
constexpr int kReadableFolder = 2400;
// With the folder shown, the file name keeps at least this share of the width.
constexpr double kFileNameShareBesideFolder = 0.5;

// Rounds to the nearest pixel: at 96 dpi, 7215 twips give 7215 × 96 / 1440 = 481.
int pixels(int twips, int dpi) {
    return qRound(double(twips) * dpi / kTwipsPerInch);
}

QRect placed(const Place& at, int dpiX, int dpiY) {
    return {pixels(at.left, dpiX), pixels(at.top, dpiY), pixels(at.width, dpiX), pixels(at.height, dpiY)};
}

}  // namespace

QSize designedClientSize(int dpiX, int dpiY) {
    return {pixels(kClientWidth, dpiX), pixels(kClientHeight, dpiY)};
}

Form1Places placesIn(QSize client, int dpiX, int dpiY) {
    const Form1Places designed = {placed(kCommand1, dpiX, dpiY), placed(kDrive1, dpiX, dpiY),
                                  placed(kLabel1, dpiX, dpiY),   placed(kFrame1, dpiX, dpiY),
                                  placed(kDir1, dpiX, dpiY),     placed(kFile1, dpiX, dpiY),
                                  placed(kLabel2, dpiX, dpiY),   placed(kListView1, dpiX, dpiY),
                                  placed(kCommand2, dpiX, dpiY), placed(kCommand3, dpiX, dpiY)};
    const QSize designedClient = designedClientSize(dpiX, dpiY);
    // Clamped at 0, so a client area smaller than designed keeps the designed places instead of
    // shrinking the lists.
    const int wider = std::max(0, client.width() - designedClient.width());
    const int taller = std::max(0, client.height() - designedClient.height());
    // The left lists span from Dir1's left edge to File1's right edge, gap included; at 96 dpi
    // that is 152 + 137 − 8 = 281 pixels against ListView1's 153.
    const int leftWidth = designed.file1.x() + designed.file1.width() - designed.dir1.x();
    const int rightWidth = designed.listView1.width();
    // The extra width is split in the designed proportion: at 96 dpi, 100 extra pixels give the
    // left lists round(100 × 281 / 434) = 65 and ListView1 35.
    const int leftWider = qRound(double(wider) * leftWidth / (leftWidth + rightWidth));
    // Dir1 takes the rounded-down half (32 of 65) and File1 the rest (33), so no pixel is lost.
    const int dir1Wider = leftWider / 2;

    Form1Places places = designed;
    places.dir1.adjust(0, 0, dir1Wider, taller);
    // Drive1 sits above Dir1 and follows its new width.
    places.drive1.setWidth(places.dir1.width());
    places.file1.translate(dir1Wider, 0);
    places.file1.adjust(0, 0, leftWider - dir1Wider, taller);
    // Frame1 divides the left lists from ListView1, so it moves by the left lists' growth and
    // stretches to their height.
    places.frame1.translate(leftWider, 0);
    places.frame1.adjust(0, 0, 0, taller);
    places.listView1.translate(leftWider, 0);
    places.listView1.adjust(0, 0, wider - leftWider, taller);
    // Each label stays over the middle of its lists, as it was.
    places.label1.translate(leftWider / 2, 0);
    places.label2.translate(leftWider + (wider - leftWider) / 2, 0);
    // Command2 as wide as the left lists, Command3 as ListView1.
    places.command2.translate(0, taller);
    places.command2.adjust(0, 0, leftWider, 0);
    places.command3.translate(leftWider, taller);
    places.command3.adjust(0, 0, wider - leftWider, 0);
    // Command1 stays centred under the whole window by moving half the extra width, and stays at
    // the bottom.
    places.command1.translate(wider / 2, taller);
    return places;
}

TransferListColumns transferListColumns(int width, int dpiX) {
    const int designedWidth = pixels(kListView1.width, dpiX);
    const int listed = qRound(kFileNameColumnShare * width);
    // At 96 dpi the folder column needs 160 pixels beyond the designed 153, so it shows only once
    // the list is at least 313 pixels wide.
    if (width - designedWidth < pixels(kReadableFolder, dpiX)) {
        return {listed, 0};
    }
    // At 96 dpi and width 400: listed = 388, the file name takes max(148, 200) = 200 and the
    // folder the remaining 188.
    const int fileName =
        std::max(qRound(kFileNameColumnShare * designedWidth), qRound(kFileNameShareBesideFolder * width));
    return {fileName, listed - fileName};
}

}  // namespace tavenmori
