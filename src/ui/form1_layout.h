#pragma once

#include <QRect>
#include <QSize>

namespace tavenmori {

// Where Form1's controls stand, in pixels within its client area.
struct Form1Places {
    QRect command1;
    QRect drive1;
    QRect label1;
    QRect frame1;
    QRect dir1;
    QRect file1;
    QRect label2;
    QRect listView1;
    QRect command2;
    QRect command3;
};

// The client area as the window was designed, at the screen's dots per inch.
QSize designedClientSize(int dpiX, int dpiY);
// The places in a client area of `client`: those drawn at the designed size, and in a larger one the lists
// take the extra room, the left ones (Dir1 and File1, half each) and ListView1 sharing the width as they do
// at the designed size, while the other controls keep their places beside, above and below them.
Form1Places placesIn(QSize client, int dpiX, int dpiY);

// The widths of ListView1's columns: the file name's, and the folder's (0 while hidden).
struct TransferListColumns {
    int fileName;
    int folder;
};
// At its designed width ListView1 shows the file name alone, in 0.97 of its width; once it is wider by
// enough for a readable folder the folder column shows beside the name.
TransferListColumns transferListColumns(int width, int dpiX);

}  // namespace tavenmori
