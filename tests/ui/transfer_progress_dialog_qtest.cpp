/*
 * Tests the transfer progress dialog through its begin, showProgress and showStopping calls and
 * its stopRequested signal. Before each test function and each data row, init builds a fresh
 * dialog, calls begin(3) and shows it; cleanup destroys it, so no row sees another's state. The
 * controls are found by their object names. One table-driven test checks the stage label, bar
 * mode, bar text and stop button for each stage. The other checks that each way of stopping asks
 * exactly once, that the stopping text survives later progress, and that begin resets the dialog.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/transfer/transfer_progress_dialog.h"

namespace tavenmori {

using Stage = TransferProgress::Stage;

class TransferProgressDialogTest : public QObject {
    Q_OBJECT

  private:
    // If a control's object name changes, findChild returns null and the tests dereference it and
    // crash rather than fail.
    QLabel* stageLabel() const { return dialog_->findChild<QLabel*>(QStringLiteral("Stage")); }
    QProgressBar* bar() const { return dialog_->findChild<QProgressBar*>(QStringLiteral("Progress")); }
    QPushButton* stop() const { return dialog_->findChild<QPushButton*>(QStringLiteral("Stop")); }

    std::unique_ptr<TransferProgressDialog> dialog_;

  private slots:
    void init() {
        dialog_ = std::make_unique<TransferProgressDialog>();
        dialog_->begin(3);
        dialog_->show();
        // The window must be exposed before any mouse or key event can reach its widgets.
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }
    void cleanup() { dialog_.reset(); }

    void showsEachStage_data() {
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("busy");      // Qt's busy bar, for a stage that cannot be counted
        QTest::addColumn<QString>("shown");  // the bar's own text, when it shows one
        QTest::addColumn<bool>("stoppable");
        QTest::newRow("before the first file")
            << int(Stage::Reading) << 0 << 3 << "時刻表を読んでいます" << false << "" << true;
        QTest::newRow("reading") << int(Stage::Reading) << 2 << 3 << "時刻表を読んでいます（2 / 3）" << false
                                 << "" << true;
        QTest::newRow("preparing") << int(Stage::Preparing) << 0 << 0 << "転送を準備しています" << true << ""
                                   << true;
        // Worked example: 12000 done of 20001 is expected as the bar's own text, with thousands
        // separators, while the label stays plain.
        QTest::newRow("sending, counted") << int(Stage::Sending) << 12000 << 20001 << "送信中…" << false
                                          << "12,000 / 20,001 バイト" << true;
        QTest::newRow("sending, the link cannot tell")
            << int(Stage::Sending) << 0 << 0 << "送信中…" << true << "" << true;
        QTest::newRow("storing") << int(Stage::Storing) << 0 << 0 << "Quorvelが時刻表を保存しています" << true
                                 << "" << false;
        QTest::newRow("finishing") << int(Stage::Finishing) << 0 << 0 << "転送を終えています" << true << ""
                                   << false;
    }
    void showsEachStage() {
        QFETCH(int, stage);
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(QString, text);
        QFETCH(bool, busy);
        QFETCH(QString, shown);
        QFETCH(bool, stoppable);
        dialog_->showProgress(
            {Stage(stage), static_cast<std::size_t>(done), static_cast<std::size_t>(total)});
        QCOMPARE(stageLabel()->text(), text);
        // A maximum of 0 puts Qt's bar into busy mode, so value and maximum are compared only for
        // counted rows.
        QCOMPARE(bar()->maximum() == 0, busy);
        if (!busy) {
            QCOMPARE(bar()->value(), done);
            QCOMPARE(bar()->maximum(), total);
        }
        // A bar whose text is hidden compares as an empty string, which is what the rows with ""
        // expect.
        QCOMPARE(bar()->isTextVisible() ? bar()->text() : QString(), shown);
        // The Storing and Finishing rows expect the button disabled, so stopping is offered only
        // up to Sending.
        QCOMPARE(stop()->isEnabled(), stoppable);
    }

    // The button, by the mouse or by Enter, Escape and the dialog's close button all ask to stop, once; the
    // dialog stays up and says it is stopping until its owner hides it.
    void everyWayOfStoppingAsksOnce_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("中止") << "button";
        QTest::newRow("Enter on 中止") << "enter";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close") << "close";
    }
    void everyWayOfStoppingAsksOnce() {
        QFETCH(QString, way);
        // The spy is made before any progress is shown, so every emission from here on is counted.
        QSignalSpy asked(dialog_.get(), &TransferProgressDialog::stopRequested);
        dialog_->showProgress({Stage::Sending, 100, 20001});
        // The lambda captures way by reference so the same route can be taken again for the second
        // request.
        const auto ask = [&] {
            if (way == QStringLiteral("button")) {
                QTest::mouseClick(stop(), Qt::LeftButton);
            } else if (way == QStringLiteral("enter")) {
                QTest::keyClick(stop(), Qt::Key_Return);
            } else if (way == QStringLiteral("escape")) {
                QTest::keyClick(dialog_.get(), Qt::Key_Escape);
            } else {
                dialog_->close();
            }
        };
        ask();
        QCOMPARE(asked.count(), 1);
        QVERIFY(dialog_->isVisible());
        // A request alone does not change the text; the test calls showStopping as the dialog's
        // owner would.
        dialog_->showStopping();
        QCOMPARE(stageLabel()->text(), QStringLiteral("中止しています…"));
        QVERIFY(!stop()->isEnabled());
        // Later progress does not take the word back, and a second request is not passed on.
        dialog_->showProgress({Stage::Sending, 200, 20001});
        QCOMPARE(stageLabel()->text(), QStringLiteral("中止しています…"));
        ask();
        QCOMPARE(asked.count(), 1);
        QVERIFY(dialog_->isVisible());
        // A stop that came too late: the device has the whole image and is storing it, and says so.
        dialog_->showProgress({Stage::Storing, 0, 0});
        QCOMPARE(stageLabel()->text(), QStringLiteral("Quorvelが時刻表を保存しています"));
        QVERIFY(!stop()->isEnabled());

        // The next transfer starts afresh.
        dialog_->begin(5);
        QCOMPARE(stageLabel()->text(), QStringLiteral("時刻表を読んでいます"));
        QVERIFY(stop()->isEnabled());
    }
};

}  // namespace tavenmori

// The moc include is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tavenmori::TransferProgressDialogTest)
#include "transfer_progress_dialog_qtest.moc"
