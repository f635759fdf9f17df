#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "transfer/transfer_list.h"
#include "ui/shared/latest_job.h"

class QPlainTextEdit;

namespace tavenmori {

// A read-only window showing what the device would receive for the listed files: each read back from
// the image built for it, or the reason it does not read. The files are read off the window's thread.
class TimetablePreview : public QDialog {
    Q_OBJECT
  public:
    TimetablePreview(const TransferList& rows, const QString& title, QWidget* parent);

  private:
    // Shows the next piece of the preview, and plans the one after it.
    void showNextPiece();

    QPlainTextEdit* text_ = nullptr;
    // The preview in pieces of some lines each, shown one per turn of the event loop, so that a long list
    // does not hold the window.
    QStringList pieces_;
    qsizetype shownPieces_ = 0;
    LatestJob<QStringList> job_;
};

}  // namespace tavenmori
