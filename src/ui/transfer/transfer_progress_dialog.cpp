#include "ui/transfer/transfer_progress_dialog.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "transfer/transfer_message.h"
#include "ui/shared/japanese_font.h"

namespace tavenmori {

namespace {

using Stage = TransferProgress::Stage;

// Wide enough for the longest stage text, counted in full-width characters of the dialog's font.
constexpr int kDialogWidthInCharacters = 24;

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TransferProgressDialog::TransferProgressDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TransferProgressDialog"));
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    // The window behind stays free to repaint, move, resize and be asked to close; its owner keeps its
    // controls from taking input meanwhile.
    setWindowModality(Qt::NonModal);
    setFont(japaneseFont(QFontInfo(font()).pointSizeF()));

    stage_ = new QLabel(this);
    stage_->setObjectName(QStringLiteral("Stage"));
    stage_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("Progress"));
    bar_->setAccessibleName(QStringLiteral("転送の進み具合"));
    stop_ = new QPushButton(QStringLiteral("中止"), this);
    stop_->setObjectName(QStringLiteral("Stop"));
    stop_->setAccessibleName(stop_->text());
    connect(stop_, &QPushButton::clicked, this, &TransferProgressDialog::stopRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stage_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    setMinimumWidth(fontMetrics().horizontalAdvance(QChar(u'あ')) * kDialogWidthInCharacters);

    if (parent != nullptr) {
        escapeInParent_ = new QShortcut(QKeySequence(Qt::Key_Escape), parent);
        escapeInParent_->setEnabled(false);
        connect(escapeInParent_, &QShortcut::activated, this, &TransferProgressDialog::reject);
    }
}

void TransferProgressDialog::begin(std::size_t files) {
    stopping_ = false;
    stop_->setEnabled(true);
    showProgress({Stage::Reading, 0, files});
}

void TransferProgressDialog::showProgress(const TransferProgress& progress) {
    // Once the device has the whole image a stop no longer stops it: say so, even when one was asked for.
    const bool pastStopping = progress.stage == Stage::Storing || progress.stage == Stage::Finishing;
    if (stopping_ && !pastStopping) {
        return;
    }
    stage_->setText(fromUtf8(stageText(progress)));
    const bool counted =
        progress.total > 0 && (progress.stage == Stage::Reading || progress.stage == Stage::Sending);
    if (!counted) {
        // Qt's busy bar: the link cannot tell how far it has got.
        bar_->setRange(0, 0);
        bar_->setTextVisible(false);
    } else {
        bar_->setRange(0, static_cast<int>(progress.total));
        bar_->setValue(static_cast<int>(progress.done));
        bar_->setTextVisible(progress.stage == Stage::Sending);
        bar_->setFormat(fromUtf8(byteCountText(progress.done, progress.total)));
    }
    // Once the image is through, the device has it: a stop would change nothing.
    stop_->setEnabled(!pastStopping);
}

void TransferProgressDialog::showStopping() {
    stopping_ = true;
    stage_->setText(fromUtf8(kStoppingText));
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    stop_->setEnabled(false);
}

void TransferProgressDialog::reject() {
    // Exactly as the button: nothing while it is off, and the dialog stays until its owner hides it.
    stop_->click();
}

void TransferProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

void TransferProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (escapeInParent_ != nullptr) {
        escapeInParent_->setEnabled(true);
    }
    // Opened by the person's own press: the keyboard comes with it, so that Escape reaches it.
    activateWindow();
}

void TransferProgressDialog::hideEvent(QHideEvent* event) {
    if (escapeInParent_ != nullptr) {
        escapeInParent_->setEnabled(false);
    }
    QDialog::hideEvent(event);
}

}  // namespace tavenmori
