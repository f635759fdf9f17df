#include "ui/transfer/qt_message_sink.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QTextLayout>
#include <QtMath>

#include <limits>

#include "ui/shared/japanese_font.h"

namespace tavenmori {

namespace {

// Qt sizes a box for its main text and wraps a longer informative line after any '/' or '-' and between
// any two Japanese characters. A box merely as wide as the longest name would still split that name when
// other text stands before it on its line, so the box widens until every line fits, up to the screen.
class WideMessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

    // Qt sizes the box again on every layout request.
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest) {
            widen();
        }
        return handled;
    }

  protected:
    void showEvent(QShowEvent* event) override {
        const bool centred = !event->spontaneous() && !testAttribute(Qt::WA_Moved);
        QMessageBox::showEvent(event);  // sizes the box and centres it over its parent
        if (widen() && centred) {
            adjustPosition(parentWidget());
            setAttribute(Qt::WA_Moved, false);  // placed by the box, not by the user
        }
    }

  private:
    // What the label's text layout needs to keep `line` on one line: the layout can ask for a pixel more
    // than the sum of the characters' advances.
    static int oneLineWidth(const QString& line, const QFont& font) {
        QTextLayout text(line, font);
        text.beginLayout();
        QTextLine textLine = text.createLine();
        if (textLine.isValid()) {
            textLine.setLineWidth(std::numeric_limits<int>::max() / 2);
        }
        text.endLayout();
        return textLine.isValid() ? qCeil(textLine.naturalTextWidth()) : 0;
    }

    // Whether the box had to grow.
    bool widen() {
        const int frame = frameGeometry().width() - width();
        const int wanted = qMin(width() + missingTextWidth(), screen()->availableGeometry().width() - frame);
        if (wanted <= width()) {
            return false;
        }
        setFixedSize(wanted, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(wanted)
                                                           : layout()->totalMinimumSize().height());
        // As Qt does after sizing the box: what the new size asks for is already done.
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
        return true;
    }

    // How much wider the text column must be for the widest line of the box's texts.
    int missingTextWidth() {
        layout()->setGeometry(contentsRect());
        int missing = 0;
        for (const QLabel* label : findChildren<QLabel*>()) {
            for (const QString& line : label->text().split(u'\n')) {
                missing = qMax(missing, oneLineWidth(line, label->font()) - label->contentsRect().width());
            }
        }
        return missing;
    }
};

QMessageBox::Icon boxIcon(TransferMessage::Icon icon) {
    switch (icon) {
        case TransferMessage::Icon::None:
            return QMessageBox::NoIcon;
        case TransferMessage::Icon::Information:
            return QMessageBox::Information;
        case TransferMessage::Icon::Warning:
            return QMessageBox::Warning;
        case TransferMessage::Icon::Error:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtMessageSink::show(const TransferMessage& message) {
    // From here on Qt alone owns the box: it deletes itself once closed, or goes first with its window.
    QMessageBox* box = makeBox(message, window_).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}

std::unique_ptr<QMessageBox> QtMessageSink::makeBox(const TransferMessage& message, QWidget* parent) {
    QString text = QString::fromStdString(message.text);
    text.replace(u'\r', u'\n');
    auto box = std::make_unique<WideMessageBox>(boxIcon(message.icon), QString::fromStdString(message.title),
                                                text, QMessageBox::Ok, parent);
    // The platform's size for message text, in the window's typeface.
    box->setFont(japaneseFont(QFontInfo(box->font()).pointSizeF()));
    box->setTextFormat(Qt::PlainText);
    if (!message.detail.empty()) {
        const QString detail = QString::fromStdString(message.detail);
        box->setInformativeText(detail);
        // A file name such as «<b>.TBL» would otherwise be taken for markup.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == detail) {
                label->setTextFormat(Qt::PlainText);
            }
        }
    }
    return box;
}

}  // namespace tavenmori
