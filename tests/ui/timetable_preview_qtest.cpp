/*
 * Tests the timetable preview opened from Form1's transfer list, ListView1. init copies two
 * fixture timetables and writes a malformed one into a temporary folder. It then opens Form1 on
 * that folder, waits for File1 to list all three files, selects them and clicks Command2, so the
 * list holds A, B and C in that order. Tests open a preview with Space, from a row's context menu,
 * or by building it directly. Because reading runs off the window's thread, they poll with the
 * QTRY macros and compare the WrappedLinesView text with the preview decoded from the committed
 * image. Other tests cover scrolling and copying, wrapping between departures, scroll bars drawn
 * in bands that match whole drawing pixel for pixel, and a size set by DPI and limited to the
 * screen.
 */
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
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
#include "ui/preview/wrapped_lines_view.h"
#include "ui/shared/banded_scroll_bar_style.h"
#include "ui/shared/japanese_font.h"

namespace tavenmori {
namespace {

// Listing and the preview's reading run off the window's thread; a test waits this long at most.
constexpr int kTimeoutMs = 5000;

// Lines are joined with a newline and no trailing one; an empty vector gives an empty string.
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
    // Takes the first file of the decoded image; when decoding fails the result is an empty
    // string.
    return decoded ? joined(previewLines(decoded.value().files.at(0))) : QString();
}

}  // namespace

class TimetablePreviewTest : public QObject {
    Q_OBJECT

  private:
    // Builds paths with '/' on every platform; folder() converts to native separators only where a
    // window title shows the folder.
    QString path(const char* name) const { return dir_->path() + u'/' + QLatin1String(name); }

    QTreeWidget* listView1() const { return form_->findChild<QTreeWidget*>(QStringLiteral("ListView1")); }

    // The one preview open; null when none is open yet.
    TimetablePreview* preview() const {
        const QList<TimetablePreview*> previews = form_->findChildren<TimetablePreview*>();
        // Null both when no preview is open and when more than one is, so a test sees a preview
        // only while it is the only one.
        return previews.size() == 1 ? previews.first() : nullptr;
    }
    WrappedLinesView* previewView() const {
        return preview() != nullptr ? preview()->findChild<WrappedLinesView*>(QStringLiteral("PreviewText"))
                                    : nullptr;
    }

    // The text of the one preview open, once it has read its files; empty when none is open yet.
    QString previewText() const { return previewView() != nullptr ? previewView()->text() : QString(); }

    QString folder() const { return QDir::toNativeSeparators(dir_->path()); }

    // Opens the context menu on `row` and returns it.
    QMenu* rowMenu(int row) const {
        // The context event is aimed at the centre of the row's first cell and carries both the
        // viewport-local position and the global position.
        const QRect rect = listView1()->visualRect(listView1()->model()->index(row, 0));
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(),
                                listView1()->viewport()->mapToGlobal(rect.center()));
        // sendEvent returns once the handler has run; the menu it opened is then looked up among
        // the list view's children.
        QApplication::sendEvent(listView1()->viewport(), &event);
        return listView1()->findChild<QMenu*>();
    }

    // Matches the action's text exactly and gives null when no action matches, so callers can
    // check it with QVERIFY.
    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* each : menu->actions()) {
            if (each->text() == text) {
                return each;
            }
        }
        return nullptr;
    }

    // Held by unique_ptr so that init builds a fresh folder and window for each test and cleanup
    // drops them.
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
        // Lines end in CR LF, like the lines the other tests write.
        QVERIFY(malformed.write("5:10\r\n5:60\r\n") > 0);
        malformed.close();

        // Form1 is opened on the temporary folder, which is the folder File1 lists.
        form_ = std::make_unique<Form1>(link_, sink_, dir_->path());
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        auto* file1 = form_->findChild<FileList*>(QStringLiteral("File1"));
        // File1 lists the folder off the window's thread, so its count is polled until all three
        // files appear.
        QTRY_COMPARE_WITH_TIMEOUT(file1->count(), 3, kTimeoutMs);
        file1->selectAll();
        // Command2 moves the selected files into ListView1; the count is checked at once, with no
        // wait.
        QTest::mouseClick(form_->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
        QCOMPARE(listView1()->topLevelItemCount(), 3);
    }
    void cleanup() {
        // The window is dropped first, then the folder it was opened on.
        form_.reset();
        dir_.reset();
    }

    // Space on the focused current row previews row 0, which is A.TBL. The list still has three
    // rows afterwards, and the title gives the file name with the native folder in parentheses.
    void spaceOnARowPreviewsItsImage() {
        listView1()->setFocus();
        listView1()->setCurrentItem(listView1()->topLevelItem(0));
        QTest::keyClick(listView1(), Qt::Key_Space);
        // Reading A.TBL from disk must give exactly the lines decoded from the committed image.
        QTRY_COMPARE_WITH_TIMEOUT(previewText(), workedExamplePreview(), kTimeoutMs);
        QVERIFY(
            previewText().contains(QStringLiteral("【曜日の指定なし】 Weekday\n  05時 10 a35\n  24時 05")));
        QCOMPARE(listView1()->topLevelItemCount(), 3);
        QCOMPARE(preview()->windowTitle(), QStringLiteral("プレビュー — A.TBL (") + folder() + u')');
    }

    // Row 1 is B.TBL, the Shift JIS fixture; its expected text includes a half-width katakana
    // mark.
    void rowMenuPreviewsTheRow() {
        QMenu* menu = rowMenu(1);
        QVERIFY(menu != nullptr);
        QAction* preview = action(menu, QStringLiteral("プレビュー"));
        QVERIFY(preview != nullptr);
        preview->trigger();
        // The menu is closed after its action fires so it does not stay open over the preview.
        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(
            previewText().startsWith(QStringLiteral(
                "【曜日の指定なし】 森駅前行き\n  (発車なし)\n【月 金】 平日\n  06時 a05 ｱ10")),
            kTimeoutMs);
        QCOMPARE(this->preview()->windowTitle(), QStringLiteral("プレビュー — B.TBL (") + folder() + u')');
    }

    void malformedRowShowsWhyItDoesNotRead() {
        QMenu* menu = rowMenu(2);
        QVERIFY(menu != nullptr);
        action(menu, QStringLiteral("プレビュー"))->trigger();
        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(!previewText().isEmpty(), kTimeoutMs);
        QVERIFY2(previewText().startsWith(path("C.TBL") + QStringLiteral(":2: ")), qPrintable(previewText()));
    }

    // The whole-list action is enabled even from row 0. The preview gives each file a "■ " header
    // with its path, in list order, and the title counts the files.
    void wholeListPreviewShowsEveryFileInOrder() {
        QMenu* menu = rowMenu(0);
        QVERIFY(menu != nullptr);
        QAction* whole = action(menu, QStringLiteral("一覧全体をプレビュー"));
        QVERIFY(whole != nullptr && whole->isEnabled());
        whole->trigger();
        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(!previewText().isEmpty(), kTimeoutMs);
        const QString text = previewText();
        // indexOf gives -1 when a section is absent. Requiring a == 0 and then a < b < c makes any
        // missing or misordered section fail.
        const qsizetype a =
            text.indexOf(QStringLiteral("■ ") + path("A.TBL") + u'\n' + workedExamplePreview());
        const qsizetype b = text.indexOf(QStringLiteral("■ ") + path("B.TBL") +
                                         QStringLiteral("\n【曜日の指定なし】 森駅前行き"));
        const qsizetype c = text.indexOf(QStringLiteral("■ ") + path("C.TBL") + u'\n' + path("C.TBL") + u':');
        // C's section holds its read error, which starts with its own path.
        QVERIFY2(a == 0 && a < b && b < c, qPrintable(text));
        QCOMPARE(preview()->windowTitle(), QStringLiteral("プレビュー — 一覧全体 (3件)"));
    }

    // A file longer than the window opens at its first line; End shows its last line whole at the bottom,
    // Home the first again, and the view copies the whole text.
    void aLongPreviewOpensAtItsFirstLine() {
        // Seven day headers, each followed by 19 hours from 5 to 23, make 140 lines, far longer
        // than the window.
        QFile longFile(path("D.TBL"));
        QVERIFY(longFile.open(QIODevice::WriteOnly));
        for (const char* day : {"[MON]", "[TUE]", "[WED]", "[THU]", "[FRI]", "[SAT]", "[SUN]"}) {
            longFile.write(QByteArray(day) + "\r\n");
            for (int hour = 5; hour <= 23; ++hour) {
                longFile.write(QByteArray::number(hour) + ":10\r\n");
            }
        }
        longFile.close();
        // Added straight to the list through addFiles; the count is polled until D.TBL appears as
        // row 3.
        form_->addFiles(QStringList{path("D.TBL")});
        QTRY_COMPARE_WITH_TIMEOUT(listView1()->topLevelItemCount(), 4, kTimeoutMs);

        listView1()->setFocus();
        listView1()->setCurrentItem(listView1()->topLevelItem(3));
        QTest::keyClick(listView1(), Qt::Key_Space);
        // The last line is polled because it appears only once reading has finished.
        QTRY_VERIFY_WITH_TIMEOUT(previewText().endsWith(QStringLiteral("23時 10")), kTimeoutMs);
        WrappedLinesView* view = previewView();
        const QScrollBar* scrollBar = view->verticalScrollBar();
        QVERIFY(scrollBar->maximum() > 0);
        QCOMPARE(scrollBar->value(), 0);
        const qsizetype lastLine = view->lines().size() - 1;
        // lastWholeLine is the index of the last line shown whole; here it falls short of the end.
        QVERIFY(view->lastWholeLine() < lastLine);

        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(scrollBar->value(), scrollBar->maximum());
        // End scrolls to the maximum, and at the maximum the last line shows whole.
        QCOMPARE(view->lastWholeLine(), lastLine);
        // Not a line further than needed: one line up, the last line no longer shows whole.
        QTest::keyClick(view, Qt::Key_Up);
        QVERIFY(view->lastWholeLine() < lastLine);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(scrollBar->value(), 0);

        QApplication::clipboard()->clear();
        QTest::keySequence(view, QKeySequence::Copy);
        // Copy puts the whole text on the clipboard, not only the lines in view.
        QCOMPARE(QApplication::clipboard()->text(), previewText());
    }

    // A line of sixty departures, far wider than the window, wraps between departures: every departure can
    // be seen without scrolling sideways.
    void aLineWiderThanTheViewWraps() {
        // Builds " 00 01 … 59", sixty minutes of three characters each, 180 characters in all.
        QString minutes;
        for (int minute = 0; minute < 60; ++minute) {
            minutes += QStringLiteral(" %1").arg(minute, 2, 10, QLatin1Char('0'));
        }
        QFile wide(path("WIDE.TBL"));
        QVERIFY(wide.open(QIODevice::WriteOnly));
        // mid(1) drops the leading space, so the file line is "6:00 01 … 59".
        QVERIFY(wide.write(("6:" + minutes.mid(1) + "\r\n").toLatin1()) > 0);
        wide.close();
        (new TimetablePreview({TransferEntry::atPath(path("WIDE.TBL").toStdString())}, PreviewScope::Row,
                              form_.get()))
            ->show();
        // The view shows the hour as "  06時" followed by the same space-separated minutes; the
        // preview is built directly with the form as parent so preview() finds it.
        const QString line = QStringLiteral("  06時") + minutes;
        QTRY_COMPARE_WITH_TIMEOUT(previewText(), QStringLiteral("【曜日の指定なし】 (題名なし)\n") + line,
                                  kTimeoutMs);
        WrappedLinesView* view = previewView();
        QVERIFY(QTest::qWaitForWindowExposed(preview()));
        // textWidth is the width each wrapped row must fit in.
        const qreal textWidth = view->textWidth();
        QVERIFY(QFontMetrics(view->font()).horizontalAdvance(line) > textWidth);
        QCOMPARE(view->lines().at(1), line);
        const std::vector<WrappedLinesView::Row> rows = view->rowsOf(1);
        QVERIFY(rows.size() > 1);
        qsizetype next = 0;
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const WrappedLinesView::Row& row = rows[index];
            QVERIFY2(row.width <= textWidth, qPrintable(QString::number(index)));
            // Each row starts where the previous one ended, and the last must end at the line's
            // size, so no character is dropped or repeated.
            QCOMPARE(row.start, next);
            next = row.start + row.length;
            // A departure is never split: each wrapped line starts at a minute.
            QVERIFY(index == 0 || (line.at(row.start).isDigit() && line.at(row.start - 1) == u' '));
        }
        QCOMPARE(next, line.size());
        // A horizontal maximum of 0 means nothing is left to scroll sideways.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    }

    // The preview's scroll bars are drawn in bands, pixel for pixel as the style draws them whole: tall and
    // short, with the slider at either end or in the middle, short or long.
    void bandedScrollBarsLookTheSame() {
        struct Case {
            QSize size;
            int value;
            int pageStep;
        };
        // The cases are a tall vertical bar with the slider at the top, middle and bottom; a long
        // slider whose page step exceeds the range; a bar only 40 pixels tall; and a horizontal
        // bar.
        const Case cases[] = {{{16, 560}, 0, 20},     {{16, 560}, 500, 20}, {{16, 560}, 1000, 20},
                              {{16, 560}, 300, 2000}, {{16, 40}, 500, 300}, {{300, 16}, 500, 300}};
        // Two separate Fusion styles, one drawing directly and one wrapped by the banded style, so
        // both draw the same way.
        std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
        BandedScrollBarStyle banded(QStyleFactory::create(QStringLiteral("Fusion")));
        for (const Case& each : cases) {
            QScrollBar bar(each.size.width() > each.size.height() ? Qt::Horizontal : Qt::Vertical);
            bar.setRange(0, 1000);
            bar.setPageStep(each.pageStep);
            bar.setValue(each.value);
            bar.resize(each.size);
            // On a screen of one and of two device pixels per point (drawn whole there).
            for (const qreal ratio : {1.0, 2.0}) {
                const auto drawn = [&](QStyle* style) {
                    bar.setStyle(style);
                    // The image is sized in device pixels (size × ratio), and its device pixel
                    // ratio lets the bar paint in logical points.
                    QImage picture(each.size * ratio, QImage::Format_ARGB32_Premultiplied);
                    picture.setDevicePixelRatio(ratio);
                    picture.fill(Qt::white);
                    bar.render(&picture);
                    return picture;
                };
                const QImage whole = drawn(base.get());
                // QImage equality compares every pixel, so any seam between bands fails the test.
                QCOMPARE(drawn(&banded), whole);
            }
        }
    }

    // The preview is measured in characters of its typeface, so that it grows with the screen's DPI, and it
    // never comes out larger than the screen it opens on.
    void sizeFollowsTheDpiAndFitsTheScreen() {
        // A 1×1 image with its dots per metre set acts as a device of the given DPI; 96 dpi is
        // about 3780 dots per metre. QFontMetrics built on it measures at that DPI.
        const auto atDpi = [](int dpi) {
            QImage device(1, 1, QImage::Format_RGB32);
            device.setDotsPerMeterX(qRound(dpi / 0.0254));
            device.setDotsPerMeterY(qRound(dpi / 0.0254));
            return TimetablePreview::sizeFor(QFontMetrics(japaneseFont(10.5), &device), QSize(20, 10),
                                             QSize(100000, 100000));
        };
        const QSize normal = atDpi(96);
        const QSize doubled = atDpi(192);
        // At least 5 pixels per column plus the extra width of 20, and 10 pixels per line plus the
        // extra height of 10.
        QVERIFY2(normal.width() >= TimetablePreview::kColumns * 5 + 20,
                 qPrintable(QString::number(normal.width())));
        QVERIFY(normal.height() >= TimetablePreview::kLines * 10 + 10);
        // Doubling the DPI must at least nearly double the size beyond the 20×10 extra, allowing
        // for rounding. For example, a normal width of 420 requires a doubled width of at least
        // 400 × 19 / 10 + 20 = 780.
        QVERIFY2(doubled.width() - 20 >= (normal.width() - 20) * 19 / 10 &&
                     doubled.height() - 10 >= (normal.height() - 10) * 19 / 10,
                 qPrintable(QStringLiteral("%1x%2 at 96 dpi, %3x%4 at 192")
                                .arg(normal.width())
                                .arg(normal.height())
                                .arg(doubled.width())
                                .arg(doubled.height())));
        // With a 300×200 limit, the result is clamped to exactly the limit.
        QCOMPARE(TimetablePreview::sizeFor(QFontMetrics(japaneseFont(10.5)), QSize(20, 10), QSize(300, 200)),
                 QSize(300, 200));

        listView1()->setCurrentItem(listView1()->topLevelItem(0));
        listView1()->setFocus();
        QTest::keyClick(listView1(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(preview() != nullptr, kTimeoutMs);
        QVERIFY(QTest::qWaitForWindowExposed(preview()));
        const QRect available = preview()->screen()->availableGeometry();
        // The whole frame of the opened preview, not only its contents, must lie within the
        // screen's available area.
        QVERIFY2(available.contains(preview()->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(preview()->frameGeometry().width())
                                .arg(preview()->frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
    }
};

}  // namespace tavenmori

QTEST_MAIN(tavenmori::TimetablePreviewTest)
#include "timetable_preview_qtest.moc"
