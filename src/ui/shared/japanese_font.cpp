#include "ui/shared/japanese_font.h"

#include <QStringList>

namespace tavenmori {

QFont japaneseFont(double pointSize) {
    QFont font;
    // The window was drawn for MS P Gothic; IPAPGothic has the same metrics, so the texts still fit.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace tavenmori
