#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <vector>

class QTextLayout;

namespace tavenmori {

// A read-only view of lines of text, each wrapped at the view's width between words (or anywhere in a word
// longer than the width), scrolled a line at a time. It lays out only the lines it shows, so that a text of
// a hundred thousand lines costs no more to show, scroll or resize than one screenful.
class WrappedLinesView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit WrappedLinesView(QWidget* parent = nullptr);

    // Shows `lines` from the first; emits linesChanged.
    void setLines(QStringList lines);
    const QStringList& lines() const { return lines_; }
    // The lines, one after another with a line break between them.
    QString text() const;

    // Shown in place of the lines while there are none.
    void setPlaceholderText(const QString& text);

    // The width the lines wrap at.
    qreal textWidth() const;

    // Where line `index` breaks at the present width: each row's first character and length, and the width
    // of its text.
    struct Row {
        qsizetype start = 0;
        qsizetype length = 0;
        qreal width = 0;
    };
    std::vector<Row> rowsOf(qsizetype index) const;

    // The last line that shows whole.
    qsizetype lastWholeLine() const;

  signals:
    void linesChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // Lays out line `index` into `layout` at the present width; its height.
    qreal layOut(qsizetype index, QTextLayout& layout) const;
    qreal heightOf(qsizetype index) const;
    // The scroll range: up to the first line from which the rest fits in the view.
    void updateScrollRange();
    void copyAll() const;

    QStringList lines_;
    QString placeholder_;
};

}  // namespace tavenmori
