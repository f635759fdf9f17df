/*
 * Builds the preview dialog and sizes it from its font to hold kColumns by kLines characters,
 * bounded by the screen. It shows a placeholder in a WrappedLinesView and hands the row source to
 * job_. The job turns each file into preview lines off the window's thread, and the callbacks put
 * those lines, or a single line with the given failure text, into the view. The title names the
 * file and its folder for a one-row preview, or the whole list with its count.
 */
#include "ui/preview/timetable_preview.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "preview/file_preview.h"
#include "preview/image_lines.h"
#include "transfer/transfer_progress.h"
#include "ui/preview/wrapped_lines_view.h"
#include "ui/shared/banded_scroll_bar_style.h"
#include "ui/shared/decoded_name.h"
#include "ui/shared/japanese_font.h"

namespace tavenmori {

namespace {

constexpr double kPreviewPointSize = 10.5;
const QString kTitlePrefix = QStringLiteral("プレビュー — ");

// With more than one file, each file's lines follow a heading of kFileHeadingMark and its name,
// and files are separated by a blank line. A single file gets its lines alone.
QStringList previewOf(const TransferList& rows) {
    QStringList lines;
    for (const TransferEntry& row : rows) {
        const std::string path = row.path();
        if (rows.size() > 1) {
            if (!lines.isEmpty()) {
                lines << QString();
            }
            lines << QString::fromUtf8(kFileHeadingMark.data(), kFileHeadingMark.size()) + decodedName(path);
        }
        for (const std::string& line : timetablePreviewLines(path)) {
            lines << QString::fromStdString(line);
        }
    }
    return lines;
}

// The folder of a row as the person knows it: without the closing separator, the working directory's
// path for a row that names none.
QString folderText(const TransferEntry& row) {
    // An empty directory stands for the working directory, so the title still names a folder.
    if (row.directory.empty()) {
        return QDir::toNativeSeparators(QDir::currentPath());
    }
    QString folder = decodedName(row.directory);
    // The size check keeps a root "/" whole instead of chopping it to an empty name.
    if (folder.size() > 1 && folder.endsWith(u'/')) {
        folder.chop(1);
    }
    return QDir::toNativeSeparators(folder);
}

}  // namespace

QString TimetablePreview::titleFor(const TransferList& rows, PreviewScope scope) {
    // Row scope with anything but exactly one row falls back to the whole-list title.
    if (scope == PreviewScope::Row && rows.size() == 1) {
        return kTitlePrefix + decodedName(rows.front().fileName) + QStringLiteral(" (") +
               folderText(rows.front()) + u')';
    }
    return wholeListTitle(rows.size());
}

QString TimetablePreview::wholeListTitle(std::size_t files) {
    return kTitlePrefix + QStringLiteral("一覧全体 (") + QString::fromStdString(groupedCount(files)) +
           QStringLiteral("件)");
}

QSize TimetablePreview::sizeFor(const QFontMetrics& metrics, QSize frame, QSize available) {
    // The width of "0" times 60 by the line spacing times 36. For example, 8 px and 17 px give 480
    // by 612, before the frame is added and the result is bounded.
    const QSize text(metrics.horizontalAdvance(QLatin1Char('0')) * kColumns, metrics.lineSpacing() * kLines);
    return (text + frame).boundedTo(available);
}

TimetablePreview::TimetablePreview(const TransferList& rows, PreviewScope scope, QWidget* parent)
    : TimetablePreview(
          titleFor(rows, scope), [rows] { return rows; }, parent) {}

TimetablePreview::TimetablePreview(const QString& title, std::function<TransferList()> takeRows,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TimetablePreview"));
    // The dialog is deleted when closed, so whoever opens it need not keep it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto* text = new WrappedLinesView(this);
    text->setObjectName(QStringLiteral("PreviewText"));
    text->setFont(japaneseFont(kPreviewPointSize));
    text->setPlaceholderText(QStringLiteral("読み込み中…"));
    auto* scrollBarStyle = new BandedScrollBarStyle(QApplication::style()->name());
    // The dialog owns the style, since setting it on the scroll bar does not transfer ownership.
    scrollBarStyle->setParent(this);
    text->verticalScrollBar()->setStyle(scrollBarStyle);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);

    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    layout->getContentsMargins(&left, &top, &right, &bottom);
    const int textFrame = 2 * text->frameWidth();
    // The frame includes the scroll bar's width, so the 60 columns still fit beside the bar when
    // it shows.
    const QSize frame(left + right + textFrame + style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                      top + bottom + textFrame);
    // The window manager's title bar and borders come on top of the window's size.
    const QSize decoration(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // The title bar's height is taken from the screen's room, so the whole window stays on screen.
    resize(
        sizeFor(QFontMetrics(text->font(), this), frame, screen()->availableGeometry().size() - decoration));

    job_.start(
        [takeRows = std::move(takeRows)] { return previewOf(takeRows()); },
        [text](const QStringList& lines) { text->setLines(lines); },
        [text](const QString& what) { text->setLines({QStringLiteral("読み込めませんでした: ") + what}); });
}

}  // namespace tavenmori
