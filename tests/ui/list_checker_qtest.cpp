/*
 * Tests ListChecker, which keeps the rows of a TransferListView checked against their files: an
 * icon and tooltip per row tell whether the file reads, and a meter with a total label under the
 * list sums the transfer image's bytes against its capacity. Each test builds a fixed-geometry
 * window with the list, a button below it and a checker fed by rowsOf, then finds the meter and
 * label by object name. Checks and watches run off the window's thread, so results are awaited
 * with bounded retries; one test injects a watch that blocks to show that neither the window nor
 * its closing waits on it. The last test covers SharedNameDelegate, which adds the folder to names
 * that several rows share.
 */
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <memory>

#include "testing/fixtures.h"
#include "testing/held_call.h"
#include "testing/written_file.h"
#include "ui/transfer_list/list_checker.h"
#include "ui/transfer_list/shared_name_delegate.h"
#include "ui/transfer_list/transfer_list_view.h"

namespace tavenmori {
namespace {

// Checks run off the window's thread; a test waits this long at most for one.
constexpr int kCheckTimeoutMs = 5000;
// A row's path is its folder text followed by its name, so folder texts end in '/'.
constexpr int kFileName = 0;
constexpr int kDirectory = 1;

// QFile::copy does not overwrite an existing file, so the target is removed first; this is also
// how a listed file gets replaced on disk.
[[nodiscard]] bool copyFixture(std::string_view fixture, const QString& to) {
    QFile::remove(to);
    return QFile::copy(QString::fromStdString(test::fixturePath(fixture)), to);
}

using test::writeFile;

// At a size the style draws, so that no scaling tells two drawings of one icon apart.
constexpr int kIconSide = 32;

// QIcon has no equality, so the two icons are compared as images; a null icon never matches, so an
// unchecked row fails.
bool sameIcon(const QIcon& icon, QStyle::StandardPixmap mark, const QWidget* view) {
    const QIcon expected = view->style()->standardIcon(mark, nullptr, view);
    return !icon.isNull() && icon.pixmap(kIconSide).toImage() == expected.pixmap(kIconSide).toImage();
}

// WCAG's contrast ratio of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each sRGB channel is made linear, then weighted, the green most.
    auto luminance = [](const QColor& colour) {
        auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // White on black gives (1 + 0.05) / (0 + 0.05) = 21; two equal colours give 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Red, and readable as text on `background`.
bool isReadableRed(const QColor& colour, const QColor& background) {
    // 4.5 is WCAG's minimum contrast for normal text.
    constexpr double kReadableContrast = 4.5;
    // Hue 0 is red; saturation above 200 of 255 rules out greyish or pale reds.
    return colour.hslHue() == 0 && colour.hslSaturation() > 200 &&
           contrast(colour, background) >= kReadableContrast;
}

// Exposes what the view draws for a cell.
class ShownNames : public SharedNameDelegate {
  public:
    using SharedNameDelegate::SharedNameDelegate;
    // initStyleOption is protected; calling it fills option.text with what the delegate would
    // draw, folder included.
    QString shown(const QModelIndex& index, const QWidget* view) const {
        QStyleOptionViewItem option;
        option.widget = view;
        initStyleOption(&option, index);
        return option.text;
    }
};

class ListCheckerTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QWidget> window_;
    TransferListView* list_ = nullptr;
    QPushButton* below_ = nullptr;
    ListChecker* checker_ = nullptr;
    QProgressBar* meter_ = nullptr;
    QLabel* total_ = nullptr;
    std::unique_ptr<QTemporaryDir> dir_;

    QString path(const QString& name) const { return dir_->path() + u'/' + name; }

    QTreeWidgetItem* addRow(const QString& name) {
        // The folder carries a trailing '/' so that folder plus name is the file's path.
        return new QTreeWidgetItem(list_, {name, dir_->path() + u'/'});
    }

    // The paths of `list`'s rows, as the window gives them.
    static ListChecker::TakeRows rowsOf(const TransferListView* list) {
        // The outer callable reads the list and copies its paths; the inner one only returns that
        // copy, so calling it touches no widget.
        return [list] {
            std::vector<std::string> paths;
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QTreeWidgetItem* item = list->topLevelItem(row);
                // encodeName turns the path into the local file-name bytes.
                paths.push_back(
                    QFile::encodeName(item->text(kDirectory) + item->text(kFileName)).toStdString());
            }
            return [paths] { return paths; };
        };
    }

    // The total must read the same in the meter's tooltip and in the label.
    bool showsTotal(const QString& text) const { return meter_->toolTip() == text && total_->text() == text; }

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        window_ = std::make_unique<QWidget>();
        window_->resize(481, 328);
        list_ = new TransferListView(window_.get());
        list_->setColumnCount(2);
        // The list ends at y 246 and the button below starts at 256, leaving the gap the meter
        // must fit in.
        list_->setGeometry(320, 32, 153, 214);
        below_ = new QPushButton(window_.get());
        below_->setGeometry(320, 256, 153, 25);
        checker_ = new ListChecker(list_, below_, rowsOf(list_));
        meter_ = window_->findChild<QProgressBar*>(QStringLiteral("CapacityMeter"));
        total_ = list_->findChild<QLabel*>(QStringLiteral("CapacityTotal"));
        // Both are found only after the checker is built.
        QVERIFY(meter_ && total_);
        window_->show();
    }

    void cleanup() {
        window_.reset();
        dir_.reset();
    }

    void meterLiesInTheGapUnderTheList() {
        QVERIFY(meter_->geometry().top() > list_->geometry().bottom());
        QVERIFY(meter_->geometry().bottom() < below_->geometry().top());
        QCOMPARE(meter_->x(), list_->x());
        QCOMPARE(meter_->width(), list_->width());
        // An empty list counts 0 bytes against a capacity of 20,001.
        QVERIFY(showsTotal(QStringLiteral("0 / 20,001 バイト")));
    }

    void meterFollowsAddsRemovesAndChangesOnDisk() {
        QVERIFY(copyFixture(test::kFirstOfTwoTimetable, path(QStringLiteral("A.TBL"))));
        QVERIFY(copyFixture(test::kSecondOfTwoTimetable, path(QStringLiteral("B.TBL"))));
        addRow(QStringLiteral("A.TBL"));
        // A's section is 36 bytes, plus one final zero byte counted once for the whole image: 37.
        QTRY_VERIFY_WITH_TIMEOUT(showsTotal(QStringLiteral("37 / 20,001 バイト")), kCheckTimeoutMs);
        addRow(QStringLiteral("B.TBL"));
        // B adds another 36: 36 + 36 + 1 = 73; the meter's value is the byte count.
        QTRY_VERIFY_WITH_TIMEOUT(showsTotal(QStringLiteral("73 / 20,001 バイト")), kCheckTimeoutMs);
        QCOMPARE(meter_->value(), 73);
        // Below the capacity the meter is not drawn red.
        QVERIFY(!isReadableRed(meter_->palette().color(QPalette::Highlight),
                               list_->palette().color(QPalette::Base)));

        // Replacing a listed file, as an editor saving it does.
        QVERIFY(copyFixture(test::kWorkedExampleTimetable, path(QStringLiteral("B.TBL"))));
        // B now holds the 124-byte worked example: 36 + 124 + 1 = 161.
        QTRY_VERIFY_WITH_TIMEOUT(showsTotal(QStringLiteral("161 / 20,001 バイト")), kCheckTimeoutMs);

        delete list_->takeTopLevelItem(0);
        // With A's row gone: 124 + 1 = 125.
        QTRY_VERIFY_WITH_TIMEOUT(showsTotal(QStringLiteral("125 / 20,001 バイト")), kCheckTimeoutMs);
    }

    // Watching a path is a system call that a mount that hangs holds. It is made off the window's thread:
    // while a watch is held the window's thread turns and the row waits to be read, and closing the window
    // does not wait for the watch.
    void aWatchThatHangsHoldsNeitherTheWindowNorItsClosing() {
        QVERIFY(copyFixture(test::kFirstOfTwoTimetable, path(QStringLiteral("A.TBL"))));
        // The injected watch blocks in hold until released, standing in for a call on a mount that
        // hangs.
        const auto call = std::make_shared<test::HeldCall>();
        auto window = std::make_unique<QWidget>();
        auto* list = new TransferListView(window.get());
        list->setColumnCount(2);
        new ListChecker(list, new QPushButton(window.get()), rowsOf(list),
                        [call](const QString&) { call->hold(); });
        new QTreeWidgetItem(list, {QStringLiteral("A.TBL"), dir_->path() + u'/'});
        // The watch must be held on another thread while this thread keeps handling events.
        QVERIFY(call->heldElsewhereWhileThisThreadTurns(kCheckTimeoutMs));
        const QPointer<QThread> watchThread(call->heldOn());
        QVERIFY(!call->returned());
        // While the watch is held the row is not read yet, so it has no icon.
        QVERIFY(list->topLevelItem(0)->icon(0).isNull());

        // Destroying the window must return while the watch is still held.
        window.reset();
        QVERIFY(!call->returned());
        call->release();
        // The thread left behind ends once the watch is let go, and goes.
        QTRY_VERIFY_WITH_TIMEOUT(watchThread.isNull(), kCheckTimeoutMs);
        // Once released, the held call returns.
        QVERIFY(call->returned());
    }

    void meterTurnsRedPastTheCapacity() {
        QVERIFY(copyFixture(test::kWorkedExampleTimetable, path(QStringLiteral("W.TBL"))));
        // 162 sections of 124 bytes and the final zero: 20089 bytes.
        for (int row = 0; row < 162; ++row) {
            addRow(QStringLiteral("W.TBL"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(showsTotal(QStringLiteral("20,089 / 20,001 バイト")), kCheckTimeoutMs);
        // Past the capacity the meter stays at its maximum.
        QCOMPARE(meter_->value(), meter_->maximum());
        const QColor base = list_->palette().color(QPalette::Base);
        QVERIFY(isReadableRed(meter_->palette().color(QPalette::Highlight), base));
        // The total label turns red as well, readable on the list's background.
        QVERIFY(isReadableRed(total_->palette().color(total_->foregroundRole()), base));

        delete list_->takeTopLevelItem(0);
        // One section fewer: 161 × 124 + 1 = 19,965, under the capacity again.
        QTRY_VERIFY_WITH_TIMEOUT(showsTotal(QStringLiteral("19,965 / 20,001 バイト")), kCheckTimeoutMs);
        QVERIFY(!isReadableRed(meter_->palette().color(QPalette::Highlight),
                               list_->palette().color(QPalette::Base)));
    }

    void eachRowShowsWhetherItsFileReads() {
        QVERIFY(copyFixture(test::kWorkedExampleTimetable, path(QStringLiteral("GOOD.TBL"))));
        // BAD's third line is expected to fail the read, and its tooltip names that line; TITLE
        // holds only a title line and is expected to be warned.
        QVERIFY(writeFile(path(QStringLiteral("BAD.TBL")), "#Minami\r\n5:10\r\n6:75\r\n"));
        QVERIFY(writeFile(path(QStringLiteral("TITLE.TBL")), "#Kita\r\n"));
        QTreeWidgetItem* good = addRow(QStringLiteral("GOOD.TBL"));
        QTreeWidgetItem* bad = addRow(QStringLiteral("BAD.TBL"));
        QTreeWidgetItem* title = addRow(QStringLiteral("TITLE.TBL"));
        // Waits on the last row added; the checks below assume the other two are marked by then.
        QTRY_VERIFY_WITH_TIMEOUT(!title->icon(kFileName).isNull(), kCheckTimeoutMs);

        QVERIFY(sameIcon(good->icon(kFileName), QStyle::SP_DialogApplyButton, list_));
        QVERIFY(sameIcon(bad->icon(kFileName), QStyle::SP_MessageBoxCritical, list_));
        QVERIFY(sameIcon(title->icon(kFileName), QStyle::SP_MessageBoxWarning, list_));
        // A good row's tooltip gives its path, then its size in the transfer image.
        QCOMPARE(good->toolTip(kFileName),
                 path(QStringLiteral("GOOD.TBL")) + QStringLiteral("\n転送イメージで 124 バイト"));
        const QString badTip = bad->toolTip(kFileName);
        QVERIFY2(badTip.startsWith(path(QStringLiteral("BAD.TBL")) + QStringLiteral("\n3行目: ")),
                 qPrintable(badTip));
        QVERIFY2(title->toolTip(kFileName).contains(QStringLiteral("警告: ")),
                 qPrintable(title->toolTip(kFileName)));
        // The rows' data stays.
        QCOMPARE(bad->text(kFileName), QStringLiteral("BAD.TBL"));
    }

    // The first five warnings with their lines, then how many more.
    void aWarnedRowListsItsWarnings() {
        QVERIFY(
            writeFile(path(QStringLiteral("TYPO.TBL")), "[MON]\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14\r\n"));
        QTreeWidgetItem* typo = addRow(QStringLiteral("TYPO.TBL"));
        QTRY_VERIFY_WITH_TIMEOUT(!typo->icon(kFileName).isNull(), kCheckTimeoutMs);

        QVERIFY(sameIcon(typo->icon(kFileName), QStyle::SP_MessageBoxWarning, list_));
        const QStringList tip = typo->toolTip(kFileName).split(u'\n');
        // The path, one more line, five warnings and the count of the rest: 8 lines.
        QCOMPARE(tip.size(), 8);
        QCOMPARE(tip[0], path(QStringLiteral("TYPO.TBL")));
        for (int line = 2; line <= 6; ++line) {
            QVERIFY2(tip[line].startsWith(QStringLiteral("警告: %1行目: 「:」のない時刻の行で").arg(line)),
                     qPrintable(tip[line]));
        }
        QCOMPARE(tip[7], QStringLiteral("ほかに警告が 2 件あります（プレビューですべて見られます）"));
    }

    void rowsThatShareANameShowTheirFolder() {
        // The delegate looks at the folder column to tell rows with the same name apart.
        ShownNames names(kDirectory, nullptr);
        QTreeWidgetItem* north =
            new QTreeWidgetItem(list_, {QStringLiteral("WEEKDAY.TBL"), QStringLiteral("/data/north/")});
        QTreeWidgetItem* alone =
            new QTreeWidgetItem(list_, {QStringLiteral("HOLIDAY.TBL"), QStringLiteral("/data/north/")});
        QTreeWidgetItem* south =
            new QTreeWidgetItem(list_, {QStringLiteral("WEEKDAY.TBL"), QStringLiteral("/data/south/")});
        QTreeWidgetItem* root =
            new QTreeWidgetItem(list_, {QStringLiteral("weekday.tbl"), QStringLiteral("/")});
        // With the folder column hidden, a shared name gets its folder's last part after a dash.
        list_->setColumnHidden(kDirectory, true);
        auto shown = [&](QTreeWidgetItem* item) {
            return names.shown(list_->indexFromItem(item, kFileName), list_);
        };

        QCOMPARE(shown(north), QStringLiteral("WEEKDAY.TBL — north"));
        QCOMPARE(shown(south), QStringLiteral("WEEKDAY.TBL — south"));
        QCOMPARE(shown(alone), QStringLiteral("HOLIDAY.TBL"));
        // weekday.tbl in "/" shows no folder.
        QCOMPARE(shown(root), QStringLiteral("weekday.tbl"));
        // The folder is only drawn; the row's own texts stay as they were.
        QCOMPARE(north->text(kFileName), QStringLiteral("WEEKDAY.TBL"));
        QCOMPARE(north->text(kDirectory), QStringLiteral("/data/north/"));
        // Shown beside the name, the folder column tells them apart.
        list_->setColumnHidden(kDirectory, false);
        QCOMPARE(shown(north), QStringLiteral("WEEKDAY.TBL"));
        list_->setColumnHidden(kDirectory, true);

        // With south gone, north's name is unique again and shows bare.
        delete list_->takeTopLevelItem(list_->indexOfTopLevelItem(south));
        QCOMPARE(shown(north), QStringLiteral("WEEKDAY.TBL"));
        // A mark changes no name; a renamed row shares its new name.
        alone->setToolTip(kFileName, QStringLiteral("checked"));
        QCOMPARE(shown(north), QStringLiteral("WEEKDAY.TBL"));
        // The rename makes HOLIDAY.TBL share north's name; both lie in /data/north/, so both show
        // north.
        alone->setText(kFileName, QStringLiteral("WEEKDAY.TBL"));
        QCOMPARE(shown(north), QStringLiteral("WEEKDAY.TBL — north"));
        QCOMPARE(shown(alone), QStringLiteral("WEEKDAY.TBL — north"));
    }
};

}  // namespace
}  // namespace tavenmori

// QTEST_MAIN runs every private slot with init before and cleanup after each.
QTEST_MAIN(tavenmori::ListCheckerTest)
#include "list_checker_qtest.moc"
