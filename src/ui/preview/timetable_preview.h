#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>

#include "transfer/transfer_list.h"
#include "ui/shared/latest_job.h"

class QFontMetrics;

namespace tavenmori {

// What a preview was asked for: one row of the transfer list, or the whole list.
enum class PreviewScope { Row, WholeList };

// A read-only window showing what the device would receive for the listed files: each read back from
// the image built for it, or the reason it does not read. The files are read off the window's thread.
// Long lines wrap between departures, so nothing is cut at the right edge.
class TimetablePreview : public QDialog {
    Q_OBJECT
  public:
    TimetablePreview(const TransferList& rows, PreviewScope scope, QWidget* parent);
    // Titled `title`, previewing the files that `takeRows` gives; it is called off the window's thread, so
    // that a long list is made there too.
    TimetablePreview(const QString& title, std::function<TransferList()> takeRows, QWidget* parent);

    // «プレビュー — NAME (FOLDER)» for a row, «プレビュー — 一覧全体 (N件)» for the whole list.
    static QString titleFor(const TransferList& rows, PreviewScope scope);
    static QString wholeListTitle(std::size_t files);

    // Room for kColumns half-width characters by kLines lines of the text measured by `metrics`, so that
    // the window follows the screen's DPI with its typeface, plus `frame` around the text; never larger
    // than `available`.
    static QSize sizeFor(const QFontMetrics& metrics, QSize frame, QSize available);
    static constexpr int kColumns = 60;
    static constexpr int kLines = 36;

  private:
    LatestJob<QStringList> job_;
};

}  // namespace tavenmori
