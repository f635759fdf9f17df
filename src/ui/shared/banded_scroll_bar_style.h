#pragma once

#include <QProxyStyle>

namespace tavenmori {

// The application's style, but scroll bars are drawn in bands of a few dozen rows of pixels each. Qt's raster
// engine hands a fill of more rows than that (the gradient of a tall scroll bar's groove) to its thread pool
// in pieces and waits for them: on a busy machine the window's thread then waits for those threads to get a
// core, tens of milliseconds, for a drawing that costs it a fraction of one. Each band is filled on the
// drawing thread, and the pixels are the same.
class BandedScrollBarStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    // Rows the raster engine fills on the calling thread (it splits fills of 96 rows and more).
    static constexpr int kBandRows = 64;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
};

}  // namespace tavenmori
