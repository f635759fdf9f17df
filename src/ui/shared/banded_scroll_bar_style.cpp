#include "ui/shared/banded_scroll_bar_style.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionSlider>

namespace tavenmori {

void BandedScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                              QPainter* painter, const QWidget* widget) const {
    // A transient bar draws no opaque groove, so what lies under it shows through; a bar drawn scaled (on a
    // screen of more device pixels than points) would come out of pictures in other pixels: both are drawn
    // as they are.
    if (control != CC_ScrollBar || painter->device() == nullptr ||
        painter->device()->devicePixelRatioF() != 1.0 ||
        painter->deviceTransform().type() > QTransform::TxTranslate ||
        styleHint(SH_ScrollBar_Transient, option, widget) != 0) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Each band is a picture of its own, which the whole bar is drawn into: the style sets clips of its own
    // while it draws, so clipping the one painter to each band in turn would draw some translucent edges
    // once per band. The groove is opaque, so the bands hold the same pixels as the bar drawn whole.
    const QRect area = option->rect;
    for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
        const QRect band(area.left(), top, area.width(), qMin(kBandRows, area.bottom() + 1 - top));
        QImage picture(band.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter bandPainter(&picture);
        bandPainter.setRenderHints(painter->renderHints());
        bandPainter.translate(-band.topLeft());
        QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
        bandPainter.end();
        painter->drawImage(band.topLeft(), picture);
    }
}

}  // namespace tavenmori
