#pragma once

#include <QDialog>

#include "transfer/transfer_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QShortcut;

namespace tavenmori {

// Shows how far a transfer has got, over the window it runs for, with the button that stops it. Closing
// the dialog or pressing Escape, in the dialog or in the window it runs for, presses the button; the dialog
// itself goes only when its owner hides it, once the transfer has ended.
class TransferProgressDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TransferProgressDialog(QWidget* parent = nullptr);

    // Starts afresh for a transfer of `files` files.
    void begin(std::size_t files);
    void showProgress(const TransferProgress& progress);
    // The stop was asked for: from now on the dialog says it is stopping and takes no second request.
    void showStopping();

  signals:
    void stopRequested();

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QLabel* stage_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* stop_ = nullptr;
    // Escape in the window the dialog runs for, which stays live; only while the dialog is up.
    QShortcut* escapeInParent_ = nullptr;
    bool stopping_ = false;
};

}  // namespace tavenmori
