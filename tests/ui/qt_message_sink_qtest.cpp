/*
 * Checks how the message sink turns a transfer message into a Qt message box, both when the box is
 * only built and when it is shown. When built, a CR in the text becomes a line break, the icon
 * follows the message, there is a single Ok button, and the detail goes into the informative text
 * as plain text. Modal showing is driven through endingBoxes, which polls on a 10 ms timer while
 * the sink's blocking show runs, inspects the first box and presses Return on it. The last test
 * opens a Form1 over a scripted device link and activates another window. It then checks the box's
 * parent, its fonts, its width and which labels wrap, for a path that fits the screen and for one
 * that does not.
 */
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "testing/scripted_device_link.h"
#include "ui/form1.h"
#include "ui/transfer/qt_message_sink.h"

namespace tavenmori {

namespace {

// Runs `show`, which opens modal boxes, and ends each box it opens. `look` sees the first one while it is
// shown: a check inside the timer would only leave the timer and the box would stay open, so `look` records
// what it finds for the test to check once `show` has returned. Gives how many boxes were ended.
int endingBoxes(const std::function<void()>& show, const std::function<void(QMessageBox&)>& look) {
    // Counts every modal widget the timer ends, not only message boxes, so a test that compares
    // the result with 1 also catches an extra dialog or a box that Return failed to close.
    int ended = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&look, &ended] {
        QWidget* modal = QApplication::activeModalWidget();
        // The timer can fire before show has opened anything or between two boxes; such ticks end
        // and count nothing.
        if (modal == nullptr) {
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Only the first message box is passed to look and answered with Return; a box still open
        // on a later tick falls to the done branch and is counted a second time.
        if (box != nullptr && ended == 0) {
            look(*box);
            QTest::keyClick(box, Qt::Key_Return);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(QDialog::Rejected);  // Return did not end it, or it is no message box
        } else {
            modal->close();
        }
        ++ended;
    });
    // The modal event loop inside show keeps delivering timer events, which is how the lambda runs
    // while show blocks.
    closer.start(10);
    show();
    // Stopped once show returns, so no tick can reach a box opened after this call.
    closer.stop();
    return ended;
}

// The texts of the box that its labels wrap: laid out at the label's width they take more height than with
// no limit on their width.
QStringList wrappedTexts(const QMessageBox& box) {
    QStringList wrapped;
    // A label counts as wrapped when its height at its own width exceeds its height at 100000
    // pixels. For example, a path laid out on two lines at the label's width but on one line with
    // no limit is reported.
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        // Labels without text have nothing to wrap and are skipped.
        if (!label->text().isEmpty() &&
            label->heightForWidth(label->width()) > label->heightForWidth(100000)) {
            wrapped.append(label->text());
        }
    }
    return wrapped;
}

}  // namespace

class QtMessageSinkTest : public QObject {
    Q_OBJECT

  private slots:
    // The Error icon maps to Critical, and an empty detail leaves the informative text empty.
    void linesBreakAtEachCrUnderItsTitle() {
        const auto box = QtMessageSink::makeBox({"データ転送に失敗しました。\rFlag =3\rSTR  = 4F4B",
                                                 "Tavenmori",
                                                 TransferMessage::Icon::Error,
                                                 {}});
        QCOMPARE(box->text(), QStringLiteral("データ転送に失敗しました。\nFlag =3\nSTR  = 4F4B"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Tavenmori"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QCOMPARE(box->informativeText(), QString());
    }

    // Icon::None maps to NoIcon, and the box still gets its single Ok button.
    void plainMessageHasNoIcon() {
        const auto box = QtMessageSink::makeBox(
            {"時刻表の転送が完了しました", "Tavenmori", TransferMessage::Icon::None, {}});
        QCOMPARE(box->text(), QStringLiteral("時刻表の転送が完了しました"));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    }

    void detailIsTheInformativeText() {
        const auto box =
            QtMessageSink::makeBox({"時刻表に異常がありました。", "Tavenmori", TransferMessage::Icon::Error,
                                    "/data/E.TBL:2: 分がありません"});
        QCOMPARE(box->text(), QStringLiteral("時刻表に異常がありました。"));
        QCOMPARE(box->informativeText(), QStringLiteral("/data/E.TBL:2: 分がありません"));
    }

    // Under Qt's automatic format, a detail starting with "<b>" could be read as rich text. Every
    // label whose text equals the detail is collected, so the comparison fails on a second copy as
    // well as on a format other than plain.
    void detailIsNeverTakenForMarkup() {
        const QString detail = QStringLiteral("<b>.TBL:2: 分がありません");
        const auto box = QtMessageSink::makeBox(
            {"時刻表に異常がありました。", "Tavenmori", TransferMessage::Icon::Error, detail.toStdString()});
        QStringList formats;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == detail) {
                formats.append(label->textFormat() == Qt::PlainText ? "plain" : "other");
            }
        }
        QCOMPARE(formats, QStringList{"plain"});
    }

    // show returns only after the box has been ended, and ended being 1 shows that one Return was
    // enough.
    void showWaitsForOk() {
        QtMessageSink sink;
        QStringList shown;
        const int ended = endingBoxes(
            [&sink] {
                sink.show({"サーバーが使用中です。", "Tavenmori", TransferMessage::Icon::None, {}});
            },
            [&shown](QMessageBox& box) { shown.append(box.text()); });
        QCOMPARE(shown, QStringList{QStringLiteral("サーバーが使用中です。")});
        QCOMPARE(ended, 1);  // Return alone ended it
    }

    // The second row joins 60 x, 40 時 and 60 y into the folder; the test asserts, rather than
    // assumes, that this path is wider than the screen.
    void boxOpensOverItsWindowInItsTypefaceWithNoNameWrapped_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("fitsTheScreen");
        QTest::newRow("a deep folder") << "/home/hanako/時刻表/2024年春ダイヤ改正/北口バスターミナル" << true;
        QTest::newRow("a folder wider than the screen")
            << "/srv/" + QString(60, u'x') + "/時刻表/" + QString(40, u'時') + u'/' + QString(60, u'y')
            << false;
    }
    void boxOpensOverItsWindowInItsTypefaceWithNoNameWrapped() {
        QFETCH(QString, folder);
        QFETCH(bool, fitsTheScreen);
        const QString path = folder + QStringLiteral("/KITAGUCHI-TERMINAL-WEEKDAY.TBL");
        test::ScriptedDeviceLink link;
        QtMessageSink sink;
        // The window gets the scripted link, the sink and the temporary folder.
        Form1 form(link, sink, QDir::tempPath());
        // The form becomes the sink's window, and then another window is activated, so the box's
        // parent cannot have come from whichever window is active.
        sink.setWindow(&form);
        form.show();
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        // Filled inside the timer, where a failed QCOMPARE would only leave the lambda; checked
        // after show has returned.
        struct Seen {
            QWidget* parent = nullptr;
            QSet<QStringList> families;
            QStringList drawnFamilies;
            int width = 0;
            int pathWidth = 0;
            QStringList wrapped;
        } seen;
        const int ended = endingBoxes(
            [&] {
                sink.show({"時刻表に異常がありました。", "Tavenmori", TransferMessage::Icon::Error,
                           (path + QStringLiteral(":12: 分がありません")).toStdString()});
            },
            [&seen, &path](QMessageBox& box) {
                seen.parent = box.parentWidget();
                for (const QWidget* child : box.findChildren<QWidget*>()) {
                    // A set of family lists, so a box whose children all share one font gives a
                    // single entry.
                    seen.families.insert(child->font().families());
                }
                for (const QLabel* label : box.findChildren<QLabel*>()) {
                    // QFontInfo gives the family actually resolved for drawing, which can differ
                    // from the requested list.
                    seen.drawnFamilies.append(QFontInfo(label->font()).family());
                }
                seen.width = box.frameGeometry().width();
                // Only the path is measured, not the line number and text that follow it in the
                // detail.
                seen.pathWidth = QFontMetrics(box.font()).horizontalAdvance(path);
                seen.wrapped = wrappedTexts(box);
            });
        QCOMPARE(ended, 1);

        QCOMPARE(seen.parent, &form);
        const QStringList windowFamilies =
            form.findChild<QLabel*>(QStringLiteral("Label1"))->font().families();
        // Every child of the box must request exactly the family list of the form's Label1.
        QCOMPARE(seen.families, QSet<QStringList>{windowFamilies});
        for (const QString& drawn : seen.drawnFamilies) {
            // Each family actually drawn must support the Japanese writing system, or the kana and
            // kanji in the box would not render in it.
            QVERIFY2(QFontDatabase::writingSystems(drawn).contains(QFontDatabase::Japanese),
                     qPrintable(drawn));
        }
        const int screenWidth = form.screen()->availableGeometry().width();
        if (fitsTheScreen) {
            // Wider than Qt would make the box for its heading, yet well within the screen.
            QVERIFY2(seen.pathWidth > 400 && seen.pathWidth < screenWidth - 150,
                     qPrintable(QString::number(seen.pathWidth)));
            QCOMPARE(seen.wrapped, QStringList());
            QVERIFY(seen.width < screenWidth);
        } else {
            // A path wider than the screen must wrap in exactly one label, the one starting with
            // the path, and the box then takes the whole available width.
            QVERIFY2(seen.pathWidth > screenWidth, qPrintable(QString::number(seen.pathWidth)));
            QCOMPARE(seen.wrapped.size(), 1);
            QVERIFY(seen.wrapped.front().startsWith(path));
            QCOMPARE(seen.width, screenWidth);
        }
    }
};

}  // namespace tavenmori

QTEST_MAIN(tavenmori::QtMessageSinkTest)
#include "qt_message_sink_qtest.moc"
