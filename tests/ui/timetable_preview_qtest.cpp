#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "conversion/timetable_image_decoder.h"
#include "preview/image_lines.h"
#include "testing/fixtures.h"
#include "testing/recording_message_sink.h"
#include "testing/scripted_device_link.h"
#include "ui/browser/file_list.h"
#include "ui/form1.h"
#include "ui/preview/timetable_preview.h"

namespace tavenmori {
namespace {

// Listing and the preview's reading run off the window's thread; a test waits this long at most.
constexpr int kTimeoutMs = 5000;

QString joined(const std::vector<std::string>& lines) {
    QStringList shown;
    for (const std::string& line : lines) {
        shown << QString::fromStdString(line);
    }
    return shown.join(u'\n');
}

// The worked example as the device holds it, from the committed image.
QString workedExamplePreview() {
    const auto decoded = TimetableImageDecoder::decode(test::workedExampleImage());
    return decoded ? joined(previewLines(decoded.value().files.at(0))) : QString();
}

}  // namespace

class TimetablePreviewTest : public QObject {
    Q_OBJECT

  private:
    QString path(const char* name) const { return dir_->path() + u'/' + QLatin1String(name); }

    QTreeWidget* listView1() const { return form_->findChild<QTreeWidget*>(QStringLiteral("ListView1")); }

    // The text of the one preview open, once it has read its files; empty when none is open yet.
    QString previewText() const {
        const QList<TimetablePreview*> previews = form_->findChildren<TimetablePreview*>();
        if (previews.size() != 1) {
            return {};
        }
        return previews.first()->findChild<QPlainTextEdit*>(QStringLiteral("PreviewText"))->toPlainText();
    }

    // Opens the context menu on `row` and returns it.
    QMenu* rowMenu(int row) const {
        const QRect rect = listView1()->visualRect(listView1()->model()->index(row, 0));
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(),
                                listView1()->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(listView1()->viewport(), &event);
        return listView1()->findChild<QMenu*>();
    }

    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* each : menu->actions()) {
            if (each->text() == text) {
                return each;
            }
        }
        return nullptr;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    test::ScriptedDeviceLink link_;
    test::RecordingMessageSink sink_;
    std::unique_ptr<Form1> form_;

  private slots:
    // The list holds A.TBL (the worked example), B.TBL (the Japanese one) and C.TBL, whose line 2 has
    // minute 60.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QFile::copy(QString::fromStdString(test::fixturePath(test::kWorkedExampleTimetable)),
                            path("A.TBL")));
        QVERIFY(QFile::copy(QString::fromStdString(test::fixturePath(test::kJapaneseShiftJisTimetable)),
                            path("B.TBL")));
        QFile malformed(path("C.TBL"));
        QVERIFY(malformed.open(QIODevice::WriteOnly));
        QVERIFY(malformed.write("5:10\r\n5:60\r\n") > 0);
        malformed.close();

        form_ = std::make_unique<Form1>(link_, sink_, dir_->path());
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        auto* file1 = form_->findChild<FileList*>(QStringLiteral("File1"));
        QTRY_COMPARE_WITH_TIMEOUT(file1->count(), 3, kTimeoutMs);
        file1->selectAll();
        QTest::mouseClick(form_->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
        QCOMPARE(listView1()->topLevelItemCount(), 3);
    }
    void cleanup() {
        form_.reset();
        dir_.reset();
    }

    void spaceOnARowPreviewsItsImage() {
        listView1()->setFocus();
        listView1()->setCurrentItem(listView1()->topLevelItem(0));
        QTest::keyClick(listView1(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(previewText(), workedExamplePreview(), kTimeoutMs);
        QVERIFY(
            previewText().contains(QStringLiteral("【曜日の指定なし】 Weekday\n  05時 10 a35\n  24時 05")));
        QCOMPARE(listView1()->topLevelItemCount(), 3);
    }

    void rowMenuPreviewsTheRow() {
        QMenu* menu = rowMenu(1);
        QVERIFY(menu != nullptr);
        QAction* preview = action(menu, QStringLiteral("プレビュー"));
        QVERIFY(preview != nullptr);
        preview->trigger();
        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(
            previewText().startsWith(QStringLiteral(
                "【曜日の指定なし】 森駅前行き\n  (発車なし)\n【月 金】 平日\n  06時 a05 ｱ10")),
            kTimeoutMs);
    }

    void malformedRowShowsWhyItDoesNotRead() {
        QMenu* menu = rowMenu(2);
        QVERIFY(menu != nullptr);
        action(menu, QStringLiteral("プレビュー"))->trigger();
        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(!previewText().isEmpty(), kTimeoutMs);
        QVERIFY2(previewText().startsWith(path("C.TBL") + QStringLiteral(":2: ")), qPrintable(previewText()));
    }

    void wholeListPreviewShowsEveryFileInOrder() {
        QMenu* menu = rowMenu(0);
        QVERIFY(menu != nullptr);
        QAction* whole = action(menu, QStringLiteral("一覧全体をプレビュー"));
        QVERIFY(whole != nullptr && whole->isEnabled());
        whole->trigger();
        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(!previewText().isEmpty(), kTimeoutMs);
        const QString text = previewText();
        const qsizetype a =
            text.indexOf(QStringLiteral("■ ") + path("A.TBL") + u'\n' + workedExamplePreview());
        const qsizetype b = text.indexOf(QStringLiteral("■ ") + path("B.TBL") +
                                         QStringLiteral("\n【曜日の指定なし】 森駅前行き"));
        const qsizetype c = text.indexOf(QStringLiteral("■ ") + path("C.TBL") + u'\n' + path("C.TBL") + u':');
        QVERIFY2(a == 0 && a < b && b < c, qPrintable(text));
    }
};

}  // namespace tavenmori

QTEST_MAIN(tavenmori::TimetablePreviewTest)
#include "timetable_preview_qtest.moc"
