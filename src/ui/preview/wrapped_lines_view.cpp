/*
 * Draws a list of strings as wrapped paragraphs. The vertical scroll bar's value is the index of
 * the top line, not a pixel offset. Each line is laid out on demand with QTextLayout at the
 * viewport width minus margins. Painting lays out only from the top line until past the damaged
 * area, and the scroll range is recomputed from the end whenever the lines, size or font change.
 */
#include "ui/preview/wrapped_lines_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>

namespace tavenmori {

namespace {

// Around the text, as a text document leaves by default.
constexpr int kMargin = 4;

}  // namespace

WrappedLinesView::WrappedLinesView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Lines wrap at the view's width, so there is never anything to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // One step moves exactly one whole line.
    verticalScrollBar()->setSingleStep(1);
}

void WrappedLinesView::setLines(QStringList lines) {
    lines_ = std::move(lines);
    // Resetting to the first line before the range is recomputed keeps the new lines from opening
    // mid-text.
    verticalScrollBar()->setValue(0);
    updateScrollRange();
    viewport()->update();
    emit linesChanged();
}

QString WrappedLinesView::text() const {
    return lines_.join(u'\n');
}

void WrappedLinesView::setPlaceholderText(const QString& text) {
    placeholder_ = text;
    viewport()->update();
}

qreal WrappedLinesView::textWidth() const {
    // At least 1, so a viewport narrower than its margins still wraps at a positive width.
    return std::max(1, viewport()->width() - 2 * kMargin);
}

qreal WrappedLinesView::layOut(qsizetype index, QTextLayout& layout) const {
    QTextOption option;
    // Breaks at word boundaries, or anywhere in a word longer than the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(lines_.at(index));
    layout.setFont(font());
    layout.setTextOption(option);
    const qreal width = textWidth();
    qreal height = 0;
    layout.beginLayout();
    // Rows are stacked from y 0, so the returned height is the sum of row heights at this width.
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, height));
        height += row.height();
    }
    layout.endLayout();
    return height;
}

qreal WrappedLinesView::heightOf(qsizetype index) const {
    // A fresh layout each call, so the cost grows with the number of lines asked about, not the
    // text's length.
    QTextLayout layout(QString(), font(), viewport());
    return layOut(index, layout);
}

std::vector<WrappedLinesView::Row> WrappedLinesView::rowsOf(qsizetype index) const {
    QTextLayout layout(QString(), font(), viewport());
    layOut(index, layout);
    std::vector<Row> rows;
    for (int row = 0; row < layout.lineCount(); ++row) {
        const QTextLine line = layout.lineAt(row);
        rows.push_back({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    return rows;
}

// Adds line heights from the top line until one passes the bottom margin; that line's index minus
// one is the last whole line. If none overflow, the result is the last line. The result is never
// less than the top line, even when the top line alone overflows.
qsizetype WrappedLinesView::lastWholeLine() const {
    const qreal bottom = viewport()->height() - kMargin;
    qreal y = kMargin;
    qsizetype index = verticalScrollBar()->value();
    for (; index < lines_.size(); ++index) {
        y += heightOf(index);
        if (y > bottom) {
            break;
        }
    }
    return std::max<qsizetype>(verticalScrollBar()->value(), index - 1);
}

void WrappedLinesView::updateScrollRange() {
    const qreal room = viewport()->height() - 2 * kMargin;
    qsizetype first = lines_.size();
    // Sums heights upward from the last line and stops when they exceed the room. For example,
    // with room 100 and last lines of 40 each, the third from the end overflows at 120, so first
    // ends at size-2.
    for (qreal used = 0; first > 0; --first) {
        used += heightOf(first - 1);
        if (used > room) {
            break;
        }
    }
    // The clamp gives a range of 0 to 0 when there are no lines. When the last line alone is
    // taller than the view, first stays at size and is clamped to size-1, so that line can still
    // be the top.
    const qsizetype lastTop = std::clamp<qsizetype>(first, 0, std::max<qsizetype>(0, lines_.size() - 1));
    verticalScrollBar()->setRange(0, static_cast<int>(lastTop));
    verticalScrollBar()->setPageStep(
        std::max(1, static_cast<int>(room / QFontMetricsF(font()).lineSpacing())));
}

void WrappedLinesView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (lines_.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
        return;
    }
    painter.setPen(palette().color(QPalette::Text));
    const int bottom = event->rect().bottom();
    QTextLayout layout(QString(), font(), viewport());
    qreal y = kMargin;
    // Starts at the bar's value and stops once y passes the damaged area's bottom. Lines wholly
    // above its top are measured but not drawn. One layout object is reused for every line.
    for (qsizetype index = verticalScrollBar()->value(); index < lines_.size() && y <= bottom; ++index) {
        const qreal height = layOut(index, layout);
        if (y + height >= event->rect().top()) {
            layout.draw(&painter, QPointF(kMargin, y));
        }
        y += height;
    }
}

void WrappedLinesView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A width change rewraps every line, so the range must be recomputed.
    updateScrollRange();
}

void WrappedLinesView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateScrollRange();
        viewport()->update();
    }
}

void WrappedLinesView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* scrollBar = verticalScrollBar();
    // There is no selection, so Copy always copies all the text.
    if (event == QKeySequence::Copy) {
        copyAll();
    } else if (event->key() == Qt::Key_Home || event == QKeySequence::MoveToStartOfDocument) {
        // Home and End go to the first line and to the last line that can be the top.
        scrollBar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End || event == QKeySequence::MoveToEndOfDocument) {
        scrollBar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void WrappedLinesView::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The entry is disabled while there are no lines. The Copy sequence is shown as its shortcut.
    menu->addAction(QStringLiteral("すべてコピー"), QKeySequence::Copy, this, [this] { copyAll(); })
        ->setEnabled(!lines_.isEmpty());
    menu->popup(event->globalPos());
}

void WrappedLinesView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    // The bar's value is the top line and paint reads it, so a repaint is all scrolling needs.
    viewport()->update();
}

void WrappedLinesView::copyAll() const {
    QApplication::clipboard()->setText(text());
}

}  // namespace tavenmori
