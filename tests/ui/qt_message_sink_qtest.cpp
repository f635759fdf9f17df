#include <QApplication>
#include <QTest>
#include <QTimer>

#include "ui/qt_message_sink.h"

namespace tavenmori {

class QtMessageSinkTest : public QObject {
    Q_OBJECT

  private slots:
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

    void showWaitsForOk() {
        QtMessageSink sink;
        // A check inside the timer would only leave the timer and the box would stay open: it records what
        // it finds and always ends the box, so that show() returns and the test checks.
        QStringList shown;
        int ended = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&shown, &ended] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box != nullptr && ended == 0) {
                shown.append(box->text());
                QTest::keyClick(box, Qt::Key_Return);
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->done(QDialog::Rejected);  // Return did not end it, or it is no message box
            } else {
                modal->close();
            }
            ++ended;
        });
        closer.start(10);
        sink.show({"サーバーが使用中です。", "Tavenmori", TransferMessage::Icon::None, {}});
        closer.stop();
        QCOMPARE(shown, QStringList{QStringLiteral("サーバーが使用中です。")});
        QCOMPARE(ended, 1);  // Return alone ended it
    }
};

}  // namespace tavenmori

QTEST_MAIN(tavenmori::QtMessageSinkTest)
#include "qt_message_sink_qtest.moc"
