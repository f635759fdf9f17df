#include "ui/preview/timetable_preview.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "preview/file_preview.h"
#include "preview/image_lines.h"
#include "ui/shared/japanese_font.h"

namespace tavenmori {

namespace {

constexpr double kPreviewPointSize = 10.5;
constexpr QSize kPreviewSize(400, 560);
constexpr qsizetype kLinesPerPiece = 200;

QStringList previewOf(const TransferList& rows) {
    QStringList lines;
    for (const TransferEntry& row : rows) {
        const std::string path = row.path();
        if (rows.size() > 1) {
            lines << (lines.isEmpty() ? QString() : QStringLiteral("\n")) +
                         QString::fromUtf8(kFileHeadingMark.data(), kFileHeadingMark.size()) +
                         QFile::decodeName(QByteArray::fromStdString(path));
        }
        for (const std::string& line : timetablePreviewLines(path)) {
            lines << QString::fromStdString(line);
        }
    }
    QStringList pieces;
    for (qsizetype first = 0; first < lines.size(); first += kLinesPerPiece) {
        pieces.append(lines.mid(first, kLinesPerPiece).join(QLatin1Char('\n')));
    }
    return pieces;
}

}  // namespace

TimetablePreview::TimetablePreview(const TransferList& rows, const QString& title, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TimetablePreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("PreviewText"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(japaneseFont(kPreviewPointSize));
    text_->setPlaceholderText(QStringLiteral("読み込み中…"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    resize(kPreviewSize);

    job_.start([rows] { return previewOf(rows); },
               [this](const QStringList& pieces) {
                   pieces_ = pieces;
                   showNextPiece();
               },
               [this](const QString& what) {
                   text_->setPlainText(QStringLiteral("読み込めませんでした: ") + what);
               });
}

void TimetablePreview::showNextPiece() {
    if (shownPieces_ >= pieces_.size()) {
        return;
    }
    text_->appendPlainText(pieces_[shownPieces_++]);
    if (shownPieces_ == 1) {
        text_->moveCursor(QTextCursor::Start);
    }
    QMetaObject::invokeMethod(this, &TimetablePreview::showNextPiece, Qt::QueuedConnection);
}

}  // namespace tavenmori
