#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "testing/named_control.h"
#include "testing/recording_message_sink.h"
#include "testing/scripted_device_link.h"
#include "testing/written_file.h"
#include "ui/browser/file_list.h"
#include "ui/form1.h"
#include "ui/transfer/transfer_progress_dialog.h"

namespace tavenmori {
namespace {

// Listing, checking and transferring run off the window's thread; a test waits this long at most.
constexpr int kTimeoutMs = 10000;

constexpr char kValidTimetable[] = "#Kita\r\n6:05 15 28 45\r\n[SAT][HOL]\r\n7:10 40\r\n";
constexpr char kMalformedTimetable[] = "#Minami\r\n5:60\r\n";

using test::writeFile;
[[nodiscard]] bool writeFile(const QString& path) {
    return writeFile(path, kValidTimetable);
}

// A section of 8 bytes, seven blocks of 25 + 3 × 760 bytes and an empty block 0 of 25: 16,168 bytes in the
// image, so that two such files are too large.
QByteArray largeTimetable() {
    QByteArray text;
    for (const char* day : {"[MON]", "[TUE]", "[WED]", "[THU]", "[FRI]", "[SAT]", "[SUN]"}) {
        text += QByteArray(day) + "\r\n";
        for (int hour = 5; hour <= 23; ++hour) {
            text += QByteArray::number(hour) + ':';
            for (int minute = 0; minute < 40; ++minute) {
                text += ' ' + QByteArray::number(minute).rightJustified(2, '0');
            }
            text += "\r\n";
        }
    }
    return text;
}

// At a size the style draws, so that no scaling tells two drawings of one icon apart.
constexpr int kIconSide = 32;

bool sameIcon(const QIcon& icon, QStyle::StandardPixmap mark, const QWidget* view) {
    const QIcon expected = view->style()->standardIcon(mark, nullptr, view);
    return !icon.isNull() && icon.pixmap(kIconSide).toImage() == expected.pixmap(kIconSide).toImage();
}

// The colour of a label's text as it is drawn: the pixel that differs most from its background.
QColor drawnTextColour(QWidget& label) {
    const QImage drawn = label.grab().toImage();
    const QColor background = label.palette().color(label.backgroundRole());
    QColor found = background;
    int farthest = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - background.red()) +
                                 std::abs(pixel.green() - background.green()) +
                                 std::abs(pixel.blue() - background.blue());
            if (distance > farthest) {
                farthest = distance;
                found = pixel;
            }
        }
    }
    return found;
}

// Stands in for the desktop: the file URLs the window asks it to open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

class Form1RowsTest : public QObject {
    Q_OBJECT

  private:
    QString path(const QString& name) const { return dir_->path() + u'/' + name; }

    template <typename T>
    T* control(const char* name) const {
        return test::namedControl<T>(*form_, name);
    }
    QTreeWidget* listView1() const { return control<QTreeWidget>("ListView1"); }

    // The rows' file names in order; empty when the transfer list the window would send says otherwise.
    QStringList rows() const {
        QStringList shown;
        for (int row = 0; row < listView1()->topLevelItemCount(); ++row) {
            shown.append(listView1()->topLevelItem(row)->text(0));
        }
        QStringList sent;
        for (const TransferEntry& entry : form_->transferList()) {
            sent.append(QString::fromStdString(entry.fileName));
        }
        if (shown != sent) {
            qWarning() << "ListView1 shows" << shown << "but would send" << sent;
            return {};
        }
        return shown;
    }
    QStringList selectedRows() const {
        QStringList names;
        for (int row = 0; row < listView1()->topLevelItemCount(); ++row) {
            if (listView1()->topLevelItem(row)->isSelected()) {
                names.append(listView1()->topLevelItem(row)->text(0));
            }
        }
        return names;
    }
    QString currentRow() const {
        const QTreeWidgetItem* current = listView1()->currentItem();
        return current != nullptr ? current->text(0) : QString();
    }
    // Selects `selected`, alone, the last of them current.
    void select(const QList<int>& selected) {
        listView1()->clearSelection();
        for (int row : selected) {
            listView1()->topLevelItem(row)->setSelected(true);
        }
        listView1()->setCurrentItem(listView1()->topLevelItem(selected.last()), 0,
                                    QItemSelectionModel::NoUpdate);
    }

    // Adds the files by name, as given to the program, and waits until every one is listed.
    [[nodiscard]] bool addFiles(const QStringList& names) {
        QStringList paths;
        for (const QString& name : names) {
            paths.append(path(name));
        }
        const int expected = listView1()->topLevelItemCount() + static_cast<int>(names.size());
        form_->addFiles(paths);
        return QTest::qWaitFor([&] { return listView1()->topLevelItemCount() == expected; }, kTimeoutMs);
    }
    // Writes and adds N00.TBL, N01.TBL and so on.
    [[nodiscard]] bool addNumberedFiles(int count) {
        QStringList names;
        for (int number = 0; number < count; ++number) {
            names.append(QStringLiteral("N%1.TBL").arg(number, 2, 10, QChar(u'0')));
            if (!writeFile(path(names.last()))) {
                return false;
            }
        }
        return addFiles(names);
    }
    [[nodiscard]] bool everyRowMarked() const {
        return QTest::qWaitFor(
            [this] {
                for (int row = 0; row < listView1()->topLevelItemCount(); ++row) {
                    if (listView1()->topLevelItem(row)->icon(0).isNull()) {
                        return false;
                    }
                }
                return true;
            },
            kTimeoutMs);
    }

    // Opens the row menu on `row` (or below the rows) as a right click does, the selection as it is.
    QMenu* rowMenu(int row) {
        delete menu_;
        const QPoint at = row >= 0 ? listView1()->visualRect(listView1()->model()->index(row, 0)).center()
                                   : QPoint(5, listView1()->viewport()->height() - 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, listView1()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(listView1()->viewport(), &event);
        menu_ = listView1()->findChild<QMenu*>();
        return menu_;
    }
    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* each : menu->actions()) {
            if (each->text() == text) {
                return each;
            }
        }
        return nullptr;
    }
    void undo() { QTest::keyClick(listView1(), Qt::Key_Z, Qt::ControlModifier); }
    // Ctrl+Z is the window's: it acts while the window is the active one.
    [[nodiscard]] bool activateForm() {
        form_->activateWindow();
        return QTest::qWaitForWindowActive(form_.get());
    }

    std::unique_ptr<QTemporaryDir> dir_;
    test::ScriptedDeviceLink link_;
    test::RecordingMessageSink sink_;
    std::unique_ptr<Form1> form_;
    QPointer<QMenu> menu_;
    UrlCatcher desktop_;

  private slots:
    // The list holds A.TBL to E.TBL, in order, each marked.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        for (const char* name : {"A.TBL", "B.TBL", "C.TBL", "D.TBL", "E.TBL"}) {
            QVERIFY(writeFile(path(QLatin1String(name))));
        }
        link_ = test::ScriptedDeviceLink();
        sink_.shown.clear();
        desktop_.opened.clear();
        form_ = std::make_unique<Form1>(link_, sink_, dir_->path());
        form_->show();
        QVERIFY(activateForm());
        QVERIFY(addFiles({"A.TBL", "B.TBL", "C.TBL", "D.TBL", "E.TBL"}));
        QVERIFY(everyRowMarked());
        listView1()->setFocus();
    }
    void cleanup() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        delete menu_;
        form_.reset();
        dir_.reset();
    }

    void ctrlArrowsMoveTheSelectedRows_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("selectedAfter");
        QTest::newRow("one up") << QList<int>{2} << int(Qt::Key_Up) << "ACBDE"
                                << "C";
        QTest::newRow("one down") << QList<int>{1} << int(Qt::Key_Down) << "ACBDE"
                                  << "B";
        QTest::newRow("top row stays") << QList<int>{0} << int(Qt::Key_Up) << "ABCDE"
                                       << "A";
        QTest::newRow("bottom row stays") << QList<int>{4} << int(Qt::Key_Down) << "ABCDE"
                                          << "E";
        QTest::newRow("block up") << QList<int>{2, 3} << int(Qt::Key_Up) << "ACDBE"
                                  << "CD";
        QTest::newRow("block at the top stays, the others move")
            << QList<int>{0, 1, 3} << int(Qt::Key_Up) << "ABDCE"
            << "ABD";
        QTest::newRow("block at the bottom stays, the others move")
            << QList<int>{1, 3, 4} << int(Qt::Key_Down) << "ACBDE"
            << "BDE";
        QTest::newRow("scattered rows down") << QList<int>{0, 2} << int(Qt::Key_Down) << "BADCE"
                                             << "AC";
    }
    // Each run of selected rows passes the row beside it; the selection and the current row go with them,
    // and the list sent follows.
    void ctrlArrowsMoveTheSelectedRows() {
        QFETCH(QList<int>, selected);
        QFETCH(int, key);
        QFETCH(QString, order);
        QFETCH(QString, selectedAfter);
        select(selected);
        const QString current = currentRow();
        QTest::keyClick(listView1(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(rows().join(QString()).remove(QStringLiteral(".TBL")), order);
        QCOMPARE(selectedRows().join(QString()).remove(QStringLiteral(".TBL")), selectedAfter);
        QCOMPARE(currentRow(), current);
    }

    // 上へ and 下へ move the selection as the keys do, each disabled where nothing would move; 削除
    // removes the selected rows as 「一覧から削除する」 does; 元に戻す appears once there is a removal.
    void rowMenuMovesAndRemovesTheSelectedRows() {
        select({0});
        QMenu* menu = rowMenu(0);
        QVERIFY(menu != nullptr);
        for (const char* text : {"上へ", "下へ", "削除", "編集"}) {
            QVERIFY2(action(menu, QString::fromUtf8(text)) != nullptr, text);
        }
        QVERIFY(action(menu, QStringLiteral("元に戻す")) == nullptr);
        QVERIFY(!action(menu, QStringLiteral("上へ"))->isEnabled());
        action(menu, QStringLiteral("下へ"))->trigger();
        QCOMPARE(rows(), QStringList({"B.TBL", "A.TBL", "C.TBL", "D.TBL", "E.TBL"}));

        select({3, 4});
        menu = rowMenu(4);
        QVERIFY(!action(menu, QStringLiteral("下へ"))->isEnabled());
        action(menu, QStringLiteral("上へ"))->trigger();
        QCOMPARE(rows(), QStringList({"B.TBL", "A.TBL", "D.TBL", "E.TBL", "C.TBL"}));
        QCOMPARE(selectedRows(), QStringList({"D.TBL", "E.TBL"}));

        rowMenu(2);
        action(menu_, QStringLiteral("削除"))->trigger();
        QCOMPARE(rows(), QStringList({"B.TBL", "A.TBL", "C.TBL"}));
        // Below the rows: no row to edit, but the removal to undo.
        menu = rowMenu(-1);
        QVERIFY(action(menu, QStringLiteral("編集")) == nullptr);
        QAction* undoing = action(menu, QStringLiteral("元に戻す"));
        QVERIFY(undoing != nullptr);
        undoing->trigger();
        QCOMPARE(rows(), QStringList({"B.TBL", "A.TBL", "D.TBL", "E.TBL", "C.TBL"}));
        QVERIFY(action(rowMenu(0), QStringLiteral("元に戻す")) == nullptr);
    }

    // 編集 hands the desktop the row's file; saving it there re-checks the row.
    void editOpensTheFileAndItsSaveIsChecked() {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop_, "open");
        QTreeWidgetItem* b = listView1()->topLevelItem(1);
        QVERIFY(sameIcon(b->icon(0), QStyle::SP_DialogApplyButton, listView1()));
        action(rowMenu(1), QStringLiteral("編集"))->trigger();
        QCOMPARE(desktop_.opened, QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("B.TBL")))});

        QVERIFY(writeFile(path(QStringLiteral("B.TBL")), kMalformedTimetable));
        QTRY_VERIFY_WITH_TIMEOUT(sameIcon(b->icon(0), QStyle::SP_MessageBoxCritical, listView1()),
                                 kTimeoutMs);
        QVERIFY2(b->toolTip(0).contains(QStringLiteral("2行目")), qPrintable(b->toolTip(0)));
        QVERIFY(sink_.shown.empty());
    }

    // A desktop that cannot open the file: a box says which file and what to do instead.
    void editThatCannotOpenSaysWhatToDo() {
        // A handler without that slot: the desktop's open fails.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop_, "missing");
        action(rowMenu(2), QStringLiteral("編集"))->trigger();
        QCOMPARE(sink_.shown.size(), std::size_t{1});
        const TransferMessage& shown = sink_.shown.front();
        QCOMPARE(shown.icon, TransferMessage::Icon::Error);
        QVERIFY2(QString::fromStdString(shown.text).contains(QStringLiteral("C.TBL")), shown.text.c_str());
        const QString detail = QString::fromStdString(shown.detail);
        QVERIFY2(detail.contains(path(QStringLiteral("C.TBL"))), qPrintable(detail));
        QVERIFY2(detail.contains(QStringLiteral("テキストエディターを起動して")), qPrintable(detail));
        QCOMPARE(rows().size(), 5);
    }

    // Removals by button, Delete and double-click come back newest first, each at its places and marked.
    void undoPutsRemovalsBackOneByOne() {
        select({1, 3});
        QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
        const QStringList afterButton{"A.TBL", "C.TBL", "E.TBL"};
        QCOMPARE(rows(), afterButton);
        select({0});
        QTest::keyClick(listView1(), Qt::Key_Delete);
        const QStringList afterDelete{"C.TBL", "E.TBL"};
        QCOMPARE(rows(), afterDelete);
        const QPoint last = listView1()->visualRect(listView1()->model()->index(1, 0)).center();
        QTest::mouseClick(listView1()->viewport(), Qt::LeftButton, {}, last);
        QTest::mouseDClick(listView1()->viewport(), Qt::LeftButton, {}, last);
        QCOMPARE(rows(), QStringList{"C.TBL"});

        undo();
        QCOMPARE(rows(), afterDelete);
        QCOMPARE(selectedRows(), QStringList{"E.TBL"});
        undo();
        QCOMPARE(rows(), afterButton);
        undo();
        QCOMPARE(rows(), QStringList({"A.TBL", "B.TBL", "C.TBL", "D.TBL", "E.TBL"}));
        QCOMPARE(selectedRows(), QStringList({"B.TBL", "D.TBL"}));
        QVERIFY(everyRowMarked());
        // Nothing more to undo.
        undo();
        QCOMPARE(rows().size(), 5);
    }

    // Removing every row at once empties the list and forgets its files, so that they can be listed again;
    // the undo brings every row back in its place.
    void removingEveryRowEmptiesTheList() {
        const QStringList all = rows();
        listView1()->selectAll();
        QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
        QVERIFY(rows().isEmpty());
        QVERIFY(!control<QPushButton>("Command1")->isEnabled());
        undo();
        QCOMPARE(rows(), all);
        QVERIFY(everyRowMarked());

        listView1()->selectAll();
        QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
        QVERIFY(addFiles({"C.TBL", "A.TBL"}));
        QCOMPARE(rows(), QStringList({"C.TBL", "A.TBL"}));
    }

    // A removed file listed again since is not listed twice by the undo; the rest come back in place.
    void undoSkipsARowListedAgain() {
        select({1, 2});
        QTest::keyClick(listView1(), Qt::Key_Delete);
        QVERIFY(addFiles({"C.TBL"}));
        QCOMPARE(rows(), QStringList({"A.TBL", "D.TBL", "E.TBL", "C.TBL"}));
        undo();
        QCOMPARE(rows(), QStringList({"A.TBL", "B.TBL", "D.TBL", "E.TBL", "C.TBL"}));
    }

    // The latest 20 removals can be undone, no older one.
    void undoKeepsTheLatestTwentyRemovals() {
        QVERIFY(addNumberedFiles(17));
        const QStringList all = rows();
        QCOMPARE(all.size(), 22);
        for (int removal = 0; removal < 21; ++removal) {
            select({0});
            QTest::keyClick(listView1(), Qt::Key_Delete);
        }
        QCOMPARE(rows(), QStringList{all.last()});
        for (int removal = 0; removal < 21; ++removal) {
            undo();
        }
        QCOMPARE(rows(), all.mid(1));
    }

    // Ctrl+Z, like any other input, waits for the transfer to end.
    void undoWaitsForTheTransfer() {
        select({4});
        QTest::keyClick(listView1(), Qt::Key_Delete);
        // The data exchange runs until it is stopped.
        link_.exchanges = {{link_status::kCompleted}, {link_status::kRunning}};
        link_.replies = {"4f4b", "4f4b"};
        link_.onCall = [](const std::string& call) {
            if (call.starts_with("GetServerStatus")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
        auto* dialog = form_->findChild<TransferProgressDialog*>(QStringLiteral("TransferProgressDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kTimeoutMs);
        // The dialog leaves the window free to be activated, and its keys to be pressed.
        QVERIFY(activateForm());
        QTest::keyClick(form_.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rows().size(), 4);

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Stop")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTimeoutMs);
        QVERIFY(activateForm());
        QTest::keyClick(form_.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rows().size(), 5);
    }

    // However full the list, its last row scrolls clear of the total, which stays under the rows inside the
    // list's frame, also once the list has grown.
    void totalNeverCoversARow() {
        QVERIFY(addNumberedFiles(30));
        auto* total = listView1()->findChild<QLabel*>(QStringLiteral("CapacityTotal"));
        auto* meter = form_->findChild<QProgressBar*>(QStringLiteral("CapacityMeter"));
        QVERIFY(everyRowMarked());
        const QWidget* viewport = listView1()->viewport();
        const QList<QSize> sizes{listView1()->size(), listView1()->size() + QSize(120, 90)};
        for (const QSize& size : sizes) {
            listView1()->resize(size);
            QCoreApplication::processEvents();
            listView1()->scrollToBottom();
            const QRect lastRow = listView1()->visualItemRect(listView1()->topLevelItem(34));
            QVERIFY2(lastRow.bottom() < viewport->height(),
                     qPrintable(QStringLiteral("%1 of %2").arg(lastRow.bottom()).arg(viewport->height())));
            QVERIFY(total->isVisible());
            QVERIFY(!total->geometry().intersects(viewport->geometry()));
            QVERIFY(listView1()->contentsRect().contains(total->geometry()));
            QCOMPARE(total->geometry().top(), viewport->geometry().bottom() + 1);
            QCOMPARE(total->geometry().left(), viewport->geometry().left());
            QCOMPARE(total->geometry().right(), viewport->geometry().right());
            QVERIFY(total->height() >= total->fontMetrics().height());
            QCOMPARE(meter->width(), listView1()->width());
            QCOMPARE(meter->x(), listView1()->x());
            QVERIFY(meter->y() > listView1()->geometry().bottom());
        }
    }

    // A list too large shows its total in red; the tooltip names the files not counted, the first five.
    void tooLargeTotalIsRedAndNamesTheFilesNotCounted() {
        QVERIFY(writeFile(path(QStringLiteral("BIG1.TBL")), largeTimetable()));
        QVERIFY(writeFile(path(QStringLiteral("BIG2.TBL")), largeTimetable()));
        QStringList bad;
        for (int number = 1; number <= 7; ++number) {
            bad.append(QStringLiteral("BAD%1.TBL").arg(number));
            QVERIFY(writeFile(path(bad.last()), kMalformedTimetable));
        }
        QVERIFY(addFiles(QStringList{"BIG1.TBL", "BIG2.TBL"} + bad));
        auto* total = listView1()->findChild<QLabel*>(QStringLiteral("CapacityTotal"));
        auto* meter = form_->findChild<QProgressBar*>(QStringLiteral("CapacityMeter"));
        // Five sections of 8 + 37 + 31 bytes, two of 16,168 bytes, and the image's final zero.
        const QString tooLarge = QStringLiteral("32,717 / 20,001 バイト");
        QTRY_COMPARE_WITH_TIMEOUT(total->text(), tooLarge, kTimeoutMs);
        // As drawn: the window hands its list's text role down to the list's children.
        const QColor figure = drawnTextColour(*total);
        QCOMPARE(figure.hslHue(), 0);
        QVERIFY2(figure.hslSaturation() > 200, qPrintable(figure.name()));
        QVERIFY(figure.lightness() < listView1()->palette().color(QPalette::Base).lightness() / 2);
        QCOMPARE(meter->palette().color(QPalette::Highlight),
                 total->palette().color(total->foregroundRole()));
        const QStringList expected{tooLarge,   QStringLiteral("読めないため数えていないファイル:"),
                                   "BAD1.TBL", "BAD2.TBL",
                                   "BAD3.TBL", "BAD4.TBL",
                                   "BAD5.TBL", QStringLiteral("他2件")};
        QCOMPARE(total->toolTip().split(u'\n'), expected);
        QCOMPARE(meter->toolTip(), total->toolTip());

        // Once it fits, the figure is drawn as the list's text again.
        select({6});
        QTest::keyClick(listView1(), Qt::Key_Delete);
        QTRY_COMPARE_WITH_TIMEOUT(total->text(), QStringLiteral("16,549 / 20,001 バイト"), kTimeoutMs);
        QVERIFY(drawnTextColour(*total).hslSaturation() < 50);
        QCOMPARE(total->palette().color(total->foregroundRole()),
                 listView1()->palette().color(QPalette::Text));
    }
};

}  // namespace tavenmori

QTEST_MAIN(tavenmori::Form1RowsTest)
#include "form1_rows_qtest.moc"
