#pragma once

#include <QDialog>
#include <QString>

#include "transfer/transfer_list.h"
#include "ui/latest_job.h"

class QPlainTextEdit;

namespace tavenmori {

// A read-only window showing what the device would receive for the listed files: each read back from
// the image built for it, or the reason it does not read. The files are read off the window's thread.
class TimetablePreview : public QDialog {
    Q_OBJECT
  public:
    TimetablePreview(const TransferList& rows, const QString& title, QWidget* parent);

  private:
    QPlainTextEdit* text_ = nullptr;
    LatestJob<QString> job_{this};
};

}  // namespace tavenmori
