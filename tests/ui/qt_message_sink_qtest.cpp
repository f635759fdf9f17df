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
        bool seen = false;
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            seen = box->text() == QStringLiteral("サーバーが使用中です。");
            QTest::keyClick(box, Qt::Key_Return);
        });
        sink.show({"サーバーが使用中です。", "Tavenmori", TransferMessage::Icon::None, {}});
        QVERIFY(seen);
    }
};

}  // namespace tavenmori

QTEST_MAIN(tavenmori::QtMessageSinkTest)
#include "qt_message_sink_qtest.moc"
