/*
 * Drives the GTFS import dialog end to end through the main window: it opens the dialog from the
 * transfer list's context menu, reads a feed, searches and previews a stop, and creates a
 * timetable that is added to the list. Each test gets a fresh temporary folder holding a small
 * feed with one kana reading and an empty "out" folder, and a fresh Form1 built on a scripted
 * device link and a recording message sink. Reading and previewing finish off the window's thread,
 * so the tests wait on the dialog's signals with bounded retries rather than checking at once.
 */
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "conversion/timetable_reader.h"
#include "testing/gtfs_feed_files.h"
#include "testing/recording_message_sink.h"
#include "testing/scripted_device_link.h"
#include "ui/form1.h"
#include "ui/gtfs/gtfs_import_dialog.h"

namespace tavenmori {
namespace {

// Reading the feed, the preview and the writing run off the window's thread; a test waits this long at most.
constexpr int kTimeoutMs = 5000;

}  // namespace

class GtfsImportDialogTest : public QObject {
    Q_OBJECT

    QTreeWidget* listView1() const { return form_->findChild<QTreeWidget*>(QStringLiteral("ListView1")); }

    // 「GTFSから作成…」 from the transfer list's menu, and the dialog it opens.
    GtfsImportDialog* openDialog() const {
        // The menu is raised by a synthetic mouse context event at the viewport's centre, then
        // looked up as a child of the list, so the list must parent it.
        const QPoint at = listView1()->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, listView1()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(listView1()->viewport(), &event);
        auto* menu = listView1()->findChild<QMenu*>();
        if (menu == nullptr) {
            return nullptr;
        }
        // Each action with exactly this caption is triggered; the dialog is then found as a child
        // of the form, so the form must parent it.
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("GTFSから作成…")) {
                action->trigger();
            }
        }
        menu->close();
        return form_->findChild<GtfsImportDialog*>();
    }

    // Holds feed/ and out/; cleanup resets the form before this so the window is gone before its
    // files are removed.
    std::unique_ptr<QTemporaryDir> dir_;
    test::ScriptedDeviceLink link_;
    test::RecordingMessageSink sink_;
    // Declared after link_ and sink_, so it is destroyed before the objects it was built on.
    std::unique_ptr<Form1> form_;

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        auto files = test::smallFeed();
        // Gives 森駅前 the reading もりえきまえ, which the yomigana search and the label "森駅前 1（もりえきまえ）"
        // below depend on.
        files["translations.txt"] = "trans_id,lang,translation\n森駅前,ja-Hrkt,もりえきまえ\n";
        test::writeFeed((dir_->path() + QStringLiteral("/feed")).toStdString(), files);
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("out")));
        form_ = std::make_unique<Form1>(link_, sink_, dir_->path());
        form_->show();
        // The context-menu event and the mouse click below need a window that is actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        form_.reset();
        dir_.reset();
    }

    void readsAFeedPreviewsAStopAndAddsTheFilesItWrites() {
        GtfsImportDialog* dialog = openDialog();
        QVERIFY(dialog != nullptr);
        QSignalSpy read(dialog, &GtfsImportDialog::feedRead);
        dialog->readFeed(dir_->path() + QStringLiteral("/feed"));
        QTRY_COMPARE_WITH_TIMEOUT(read.count(), 1, kTimeoutMs);
        // feedRead's first argument tells whether the read succeeded.
        QCOMPARE(read.first().first().toBool(), true);
        QCOMPARE(dialog->findChild<QProgressBar*>()->value(), dialog->findChild<QProgressBar*>()->maximum());

        auto* stops = dialog->findChild<QListWidget*>();
        // The small feed lists two stops before any search narrows them.
        QCOMPARE(stops->count(), 2);
        dialog->searchStops(QStringLiteral("もりえき"));  // by yomigana
        QCOMPARE(stops->count(), 1);
        QVERIFY(stops->item(0)->text().startsWith(QStringLiteral("森駅前 1（もりえきまえ）")));

        QSignalSpy previewed(dialog, &GtfsImportDialog::previewShown);
        dialog->setDates(QDate(2026, 12, 1), QDate(2026, 12, 28));
        dialog->setOutputFolder(dir_->path() + QStringLiteral("/out"));
        // With dates and an output folder set, selecting a stop shows a preview; at least one is
        // awaited, as earlier steps may already have shown one.
        dialog->selectStop(0);
        QTRY_VERIFY_WITH_TIMEOUT(previewed.count() >= 1, kTimeoutMs);
        const QString preview = dialog->findChild<QPlainTextEdit*>()->toPlainText();
        QVERIFY2(
            preview.startsWith(QStringLiteral("=== 1001.TBL ===\nA:急行線 団地, 急行\nB:森01 団地 行\n")),
            qPrintable(preview));
        // Previewing writes nothing; only the create button puts the file in out/.
        QVERIFY(!QFile::exists(dir_->path() + QStringLiteral("/out/1001.TBL")));  // nothing written yet

        QPushButton* create = nullptr;
        // The button is found by its caption; if several matched, the last would be used.
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("作成して転送一覧に追加")) {
                create = button;
            }
        }
        QVERIFY(create != nullptr && create->isEnabled());
        QTest::mouseClick(create, Qt::LeftButton);
        // The created file shows up as the only row of the transfer list.
        QTRY_COMPARE_WITH_TIMEOUT(listView1()->topLevelItemCount(), 1, kTimeoutMs);
        QCOMPARE(listView1()->topLevelItem(0)->text(0), QStringLiteral("1001.TBL"));
        const QString written = dir_->path() + QStringLiteral("/out/1001.TBL");
        // Reading the written file back with the checked reader confirms that it parses without
        // warnings.
        const auto timetable = TimetableReader::readChecked(QFile::encodeName(written).toStdString());
        QVERIFY(timetable.ok());
        QVERIFY(timetable.value().warnings.empty());
    }

    void aFeedThatDoesNotReadSaysWhy() {
        GtfsImportDialog* dialog = openDialog();
        QVERIFY(dialog != nullptr);
        // Without stops.txt the read must fail and say which file it failed on.
        QFile::remove(dir_->path() + QStringLiteral("/feed/stops.txt"));
        QSignalSpy read(dialog, &GtfsImportDialog::feedRead);
        dialog->readFeed(dir_->path() + QStringLiteral("/feed"));
        QTRY_COMPARE_WITH_TIMEOUT(read.count(), 1, kTimeoutMs);
        QCOMPARE(read.first().first().toBool(), false);
        bool told = false;
        // Any label starting with the file name and a colon counts as the reason being shown.
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            told = told || label->text().startsWith(QStringLiteral("stops.txt: "));
        }
        QVERIFY(told);
    }
};

}  // namespace tavenmori

// QTEST_MAIN builds the application and runs every private slot, with init before and cleanup
// after each.
QTEST_MAIN(tavenmori::GtfsImportDialogTest)
#include "gtfs_import_dialog_qtest.moc"
