/*
 * Qt Test suite that drives the main window Form1 through its named child controls, as a user
 * would: clicks, double clicks, keys, drags and drops on the file, folder and transfer lists and
 * on the three buttons. Before each test, init builds a temporary directory X with A.TBL to D.TBL
 * and a subdirectory Y with A.TBL and B.TBL, resets the scripted device link and the recording
 * message sink, and opens the window at X. The lists read directories off the window's thread, so
 * the helpers spy on listing signals and wait for the directory they asked for before going on.
 * The rows helper compares ListView1's rows with the window's transfer list, so every check on
 * rows also checks that the two agree. Transfer tests script the link's replies and exchanges,
 * press Command1 and wait for the single message the sink records, then inspect the calls and
 * bytes the link saw.
 */
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "testing/fixtures.h"
#include "testing/named_control.h"
#include "testing/recording_message_sink.h"
#include "testing/scripted_device_link.h"
#include "testing/written_file.h"
#include "ui/browser/directory_list.h"
#include "ui/browser/directory_text.h"
#include "ui/browser/drive_list.h"
#include "ui/browser/file_list.h"
#include "ui/form1.h"
#include "ui/transfer/background_transfer.h"
#include "ui/transfer/transfer_progress_dialog.h"
#include "ui/transfer_list/transfer_list_view.h"

namespace tavenmori {
namespace {

// The transfer runs on a worker thread: its one message comes this long after the button at the latest.
constexpr int kTransferTimeoutMs = 10000;

// Default contents of every timetable the tests write; its lines end in CR LF.
constexpr char kValidTimetable[] = "#Kita\r\n6:05 15 a28 45\r\n[SAT][HOL]\r\n7:10 40\r\n";
// Contents that the window's check rejects; the malformed test expects both the row's tooltip and
// the message detail to point at its second line ("2行目").
constexpr char kMalformedTimetable[] = "#Minami\r\n5:10 a\r\n";

// The lists read directories off the window's thread; a test waits this long at most for them.
constexpr int kListingTimeoutMs = 5000;

// Whether a spy on a signal that carries a directory has seen it.
bool sawDirectory(const QSignalSpy& spy, const QString& directory) {
    // Each recorded emission is a list of arguments with the directory first. The match is on the
    // exact string, so a path with an extra trailing slash would not count as seen.
    return std::any_of(spy.begin(), spy.end(), [&](const QList<QVariant>& arguments) {
        return arguments.at(0).toString() == directory;
    });
}

using test::writeFile;
// The using declaration keeps test::writeFile(path, contents) visible by name; without it this
// one-argument overload would hide it from the calls below that pass contents.
[[nodiscard]] bool writeFile(const QString& path) {
    return writeFile(path, kValidTimetable);
}

}  // namespace

// Holds one window per test, built on the fake link and sink that the test inspects afterwards;
// init and cleanup replace the window and the directory tree around each test.
class Form1Test : public QObject {
    Q_OBJECT

  private:
    // A directory X with A.TBL, B.TBL, C.TBL, D.TBL and the subdirectory Y with A.TBL and B.TBL.
    QString x() const { return dir_->path(); }
    // No trailing slash here; row() appends the one separator that the window puts on directory
    // texts.
    QString y() const { return dir_->path() + QStringLiteral("/Y"); }

    // Opens the window at X and waits until its lists show X.
    [[nodiscard]] bool openForm() {
        // Built on the same link_ and sink_ members that each test scripts and reads afterwards.
        form_ = std::make_unique<Form1>(link_, sink_, x());
        // Nothing is listed before the event loop runs, so the spy sees every listing.
        QSignalSpy listed(file1(), &FileList::directoryListed);
        // Showing the window and starting the event loop is what lets the lists read X, so the
        // wait comes after this.
        form_->show();
        return QTest::qWaitForWindowExposed(form_.get()) &&
               QTest::qWaitFor([&] { return sawDirectory(listed, x()); }, kListingTimeoutMs);
    }

    template <typename T>
    T* control(const char* name) const {
        // Finds the window's child with object name `name` as a T via test::namedControl; every
        // helper and test reaches the controls this way.
        return test::namedControl<T>(*form_, name);
    }
    FileList* file1() const { return control<FileList>("File1"); }
    DirectoryList* dir1() const { return control<DirectoryList>("Dir1"); }
    QTreeWidget* listView1() const { return control<QTreeWidget>("ListView1"); }

    // The file names in the order File1 holds them, which is the order the tests compare against.
    QStringList fileNames() const {
        QStringList names;
        for (int row = 0; row < file1()->count(); ++row) {
            names.append(file1()->item(row)->text());
        }
        return names;
    }

    // Each row as "name @ directory", from ListView1 and from the transfer list it makes.
    QStringList rows() const {
        QStringList shown;
        for (int row = 0; row < listView1()->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = listView1()->topLevelItem(row);
            shown.append(item->text(0) + QStringLiteral(" @ ") + item->text(1));
        }
        QStringList transferred;
        for (const TransferEntry& entry : form_->transferList()) {
            transferred.append(QString::fromStdString(entry.fileName) + QStringLiteral(" @ ") +
                               QString::fromStdString(entry.directory));
        }
        // On any mismatch an empty list comes back, so the caller's comparison fails and the
        // warning shows both sides.
        if (shown != transferred) {
            qWarning() << "ListView1" << shown << "but transfer list" << transferred;
            return {};
        }
        return shown;
    }
    QString row(const QString& name, const QString& directory) const {
        // The directory text ends in one '/', e.g. row("A.TBL", "/tmp/X") gives "A.TBL @ /tmp/X/".
        return name + QStringLiteral(" @ ") + directory + u'/';
    }

    // Enters the directory by Dir1 and waits until File1 shows its files.
    [[nodiscard]] bool enterDirectory(const QString& path) {
        // The spy is made before the request so that a listing that arrives quickly is still seen.
        QSignalSpy listed(file1(), &FileList::directoryListed);
        // Keeps Dir1's current root and moves only the location; File1 follows Dir1.
        dir1()->setLocation(dir1()->root(), path);
        // Passes only when File1 lists this very path, so callers already at `path` depend on a
        // new listing being made for the same location.
        return QTest::qWaitFor([&] { return sawDirectory(listed, path); }, kListingTimeoutMs);
    }

    // The subdirectories Dir1 shows below the current directory.
    QStringList subdirectoryNames() const {
        QStringList names;
        // No item for the current path leaves the list empty rather than failing.
        if (const QTreeWidgetItem* current = directoryItem(dir1()->path())) {
            for (int child = 0; child < current->childCount(); ++child) {
                names.append(current->child(child)->text(0));
            }
        }
        return names;
    }

    void clickItem(QAbstractItemView* view, const QModelIndex& index, Qt::KeyboardModifiers modifiers = {}) {
        // Scrolling first puts the item inside the viewport, so the centre of visualRect is a
        // point that really lies on it.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
    }
    void doubleClickItem(QAbstractItemView* view, const QModelIndex& index) {
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        // One click and then the double click at the same point, so the view gets the sequence a
        // real double click produces.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    QModelIndex fileIndex(const QString& name) const {
        const QList<QListWidgetItem*> found =
            file1()->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // Only one exact, case-sensitive match gives an index; none or several give an invalid
        // one. Case matters for A.TBL against a.tbl.
        return found.size() == 1 ? file1()->indexFromItem(found.first()) : QModelIndex();
    }
    QTreeWidgetItem* directoryItem(const QString& path) const {
        for (QTreeWidgetItemIterator it(dir1()); *it != nullptr; ++it) {
            // Dir1 keeps each item's full path under Qt::UserRole; the iterator visits every item
            // of the tree, nested ones included.
            if ((*it)->data(0, Qt::UserRole).toString() == path) {
                return *it;
            }
        }
        return nullptr;
    }
    QModelIndex directoryIndex(const QString& path) const {
        QTreeWidgetItem* item = directoryItem(path);
        return item != nullptr ? dir1()->indexFromItem(item) : QModelIndex();
    }

    // Selects one file of `directory` in File1 and presses Command2.
    [[nodiscard]] bool addFile(const QString& directory, const QString& name) {
        // Called even when Dir1 is already at `directory`, so each addition starts from a fresh
        // listing.
        if (!enterDirectory(directory)) {
            qWarning() << "cannot enter" << directory;
            return false;
        }
        const QModelIndex index = fileIndex(name);
        if (!index.isValid()) {
            qWarning() << name << "is not among" << fileNames();
            return false;
        }
        // A plain click replaces any selection, so Command2 adds only this one file.
        clickItem(file1(), index);
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        return true;
    }

    // A file:// URL as a file manager gives it: the path's bytes percent-encoded, whatever they are.
    static QUrl fileUrl(const QByteArray& path) {
        // Every byte except '/' may be percent-encoded, e.g. a 0xFF byte becomes "%FF";
        // fromEncoded takes the text as already encoded, so the path's bytes pass through
        // unchanged.
        return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
    }
    static QMimeData* urlData(const QList<QUrl>& urls) {
        // The caller passes the result on to drop(), which deletes it.
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    }
    // Drops `data` on ListView1 at `at` as a drag that has entered and moved there; whether it was accepted.
    bool drop(QMimeData* data, QPoint at = {5, 5}) {
        // drop() owns the data from here on and deletes it when it returns; the events only point
        // at it.
        std::unique_ptr<QMimeData> owned(data);
        QWidget* viewport = listView1()->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        // A refused enter ends the drag as a drag manager would: no move or drop event follows.
        if (!enter.isAccepted()) {
            return false;
        }
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &move);
        // QDropEvent takes the position as QPointF, unlike the enter and move events.
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &dropped);
        // Counts as accepted only when both the move and the drop were accepted.
        return move.isAccepted() && dropped.isAccepted();
    }
    // Drags the rows of ListView1 in `rows` and drops them at `at` in its viewport.
    bool dragRows(const QList<int>& rows, QPoint at) {
        QModelIndexList indexes;
        for (int row : rows) {
            indexes.append(listView1()->model()->index(row, 0));
        }
        // The data comes from ListView1's own model, so the drop carries the view's own rows, as
        // an internal move does.
        return drop(listView1()->model()->mimeData(indexes), at);
    }
    QPoint aboveRow(int row) const {
        const QRect rect = listView1()->visualRect(listView1()->model()->index(row, 0));
        // One pixel inside the row's top edge, where a tree view puts the drop above that row
        // instead of onto it.
        return {rect.center().x(), rect.top() + 1};
    }

    // Each test gets a fresh tree from init, removed again in cleanup once the window is gone.
    std::unique_ptr<QTemporaryDir> dir_;
    // Tests fill in its replies, exchanges, progress and onCall, and read back the calls and bytes
    // it saw.
    test::ScriptedDeviceLink link_;
    // Collects every message the window shows in `shown`; each transfer test waits for exactly one
    // entry.
    test::RecordingMessageSink sink_;
    // Declared last, so it is destroyed before the other members if cleanup has not already done
    // it.
    std::unique_ptr<Form1> form_;

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Y is made before the files, since two of them go into it.
        QVERIFY(QDir(x()).mkdir(QStringLiteral("Y")));
        for (const char* name : {"A.TBL", "B.TBL", "C.TBL", "D.TBL"}) {
            QVERIFY(writeFile(x() + u'/' + QLatin1String(name)));
        }
        for (const char* name : {"A.TBL", "B.TBL"}) {
            QVERIFY(writeFile(y() + u'/' + QLatin1String(name)));
        }
        // A fresh link drops the replies, exchanges and recorded calls left over from the previous
        // test.
        link_ = test::ScriptedDeviceLink();
        sink_.shown.clear();
        // Each test starts with the window exposed and both lists showing X.
        QVERIFY(openForm());
    }
    void cleanup() {
        // The window goes first, while the directory its lists show still exists.
        form_.reset();
        dir_.reset();
    }

    // Positions and sizes in twips, 1440 to the inch, together with each button's or label's
    // caption; an empty text goes unused for other controls.
    void controlsAreWhereTheWindowWasDrawn_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("twips");
        // At 96 dpi Command1 comes out at 960/15 = 64, 4320/15 = 288 with size 5295/15 = 353 by
        // 495/15 = 33 pixels.
        QTest::newRow("Command1") << "Command1"
                                  << "Quorvelへ転送" << QRect(960, 4320, 5295, 495);
        QTest::newRow("Drive1") << "Drive1"
                                << "" << QRect(120, 480, 2055, 315);
        QTest::newRow("Label1") << "Label1"
                                << "時刻表ファイルの選択" << QRect(1080, 120, 2175, 255);
        QTest::newRow("Frame1") << "Frame1"
                                << "" << QRect(4560, 0, 15, 4095);
        QTest::newRow("Dir1") << "Dir1"
                              << "" << QRect(120, 900, 2055, 2790);
        QTest::newRow("File1") << "File1"
                               << "" << QRect(2280, 480, 2055, 3210);
        QTest::newRow("Label2") << "Label2"
                                << "転送される時刻表" << QRect(5040, 120, 1815, 255);
        QTest::newRow("ListView1") << "ListView1"
                                   << "" << QRect(4800, 480, 2295, 3210);
        QTest::newRow("Command2") << "Command2"
                                  << "追加する" << QRect(120, 3840, 4215, 375);
        QTest::newRow("Command3") << "Command3"
                                  << "一覧から削除する" << QRect(4800, 3840, 2295, 375);
    }
    void controlsAreWhereTheWindowWasDrawn() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, twips);
        auto* widget = control<QWidget>(name.toLatin1().constData());
        // Twips to pixels: t × dpi / 1440, rounded. For example 2055 twips at 120 dpi gives
        // 171.25, which rounds to 171.
        auto px = [](int t, int dpi) { return qRound(t * dpi / 1440.0); };
        const int dx = form_->logicalDpiX();
        const int dy = form_->logicalDpiY();
        const QRect expected(px(twips.left(), dx), px(twips.top(), dy), px(twips.width(), dx),
                             px(twips.height(), dy));
        QCOMPARE(widget->geometry(), expected);
        // Positions use integer division and sizes use rounding; with these values both divide
        // exactly, e.g. Frame1's 15-twip width is one pixel.
        if (dx == 96 && dy == 96) {
            // 15 twips to the pixel.
            QCOMPARE(widget->geometry(), QRect(twips.left() / 15, twips.top() / 15,
                                               qRound(twips.width() / 15.0), qRound(twips.height() / 15.0)));
        }
        // Only buttons and labels have their caption checked; other controls only their geometry.
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), text);
            // No button may be a default, so Return in a list presses none of them; the Enter
            // tests check that too.
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), text);
        }
    }

    void kindsOfControls() {
        QVERIFY(qobject_cast<QComboBox*>(control<QWidget>("Drive1")));
        QVERIFY(qobject_cast<QFrame*>(control<QWidget>("Frame1")));
        // A vertical line serves as the separator between the left and right halves.
        QCOMPARE(control<QFrame>("Frame1")->frameShape(), QFrame::VLine);
        QCOMPARE(file1()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(listView1()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(listView1()->selectionBehavior(), QAbstractItemView::SelectRows);
        // Rows can't be edited in place; ListView1 only adds, removes and reorders.
        QCOMPARE(listView1()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!listView1()->rootIsDecorated());
    }

    void windowHasCaptionSizeAndNoMaximizeButton() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Tavenmori"));
        const int dx = form_->logicalDpiX();
        const int dy = form_->logicalDpiY();
        // At 96 dpi 7215 twips give 481 pixels and 4920 give 328.
        QCOMPARE(form_->size(), QSize(qRound(7215 * dx / 1440.0), qRound(4920 * dy / 1440.0)));
        if (dx == 96 && dy == 96) {
            QCOMPARE(form_->size(), QSize(481, 328));
        }
        QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(form_->windowFlags() & Qt::WindowCloseButtonHint);
        // Minimum and maximum differ, so the size isn't fixed even though maximizing is off.
        QVERIFY(form_->minimumSize() != form_->maximumSize());
    }

    void windowCannotBeMadeSmallerThanItsClientArea() {
        const QSize client(qRound(7215 * form_->logicalDpiX() / 1440.0),
                           qRound(4920 * form_->logicalDpiY() / 1440.0));
        QCOMPARE(form_->minimumSize(), client);
        // Asks for 100 by 50 pixels less than the minimum; after the events are processed the
        // window must stay at its minimum.
        form_->resize(client.width() - 100, client.height() - 50);
        QCoreApplication::processEvents();
        QCOMPARE(form_->size(), client);
    }

    void everyControlHasAnAccessibleName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        // Object name and expected accessible name, in UTF-8; Label2 and ListView1 share one, so
        // the list is announced under its label's text.
        const std::pair<const char*, const char*> names[] = {
            {"Command1", "Quorvelへ転送"},
            {"Drive1", "ドライブ"},
            {"Label1", "時刻表ファイルの選択"},
            {"Frame1", "区切り線"},
            {"Dir1", "フォルダー"},
            {"File1", "時刻表ファイル"},
            {"Label2", "転送される時刻表"},
            {"ListView1", "転送される時刻表"},
            {"Command2", "追加する"},
            {"Command3", "一覧から削除する"},
        };
        for (const auto& [name, accessibleName] : names) {
            // The row tag is the object name, so a failure names the control.
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(accessibleName);
        }
    }
    void everyControlHasAnAccessibleName() {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        auto* widget = control<QWidget>(name.toLatin1().constData());
        QCOMPARE(widget->accessibleName(), accessibleName);
        // What a screen reader is told; Qt on Linux names a combo box by its current entry instead.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible != nullptr);
        if (qobject_cast<QComboBox*>(widget) == nullptr) {
            QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
        }
    }

    void listView1HasTheTwoColumns() {
        QCOMPARE(listView1()->columnCount(), 2);
        QCOMPARE(listView1()->headerItem()->text(0), QStringLiteral("ファイル名"));
        QCOMPARE(listView1()->headerItem()->text(1), QStringLiteral("ディレクトリ"));
        // Column 0 takes 97% of the width: ListView1's 2295 twips are 153 pixels at 96 dpi, and
        // 0.97 × 153 = 148.41 rounds to 148.
        QCOMPARE(listView1()->columnWidth(0), qRound(0.97 * listView1()->width()));
        // The directory column is hidden, yet rows() still reads its text from column 1.
        QVERIFY(listView1()->isColumnHidden(1));
        QCOMPARE(listView1()->topLevelItemCount(), 0);
        QCOMPARE(listView1()->foregroundRole(), QPalette::Text);
        QCOMPARE(listView1()->viewport()->backgroundRole(), QPalette::Base);
    }

    void fontsAreTheJapaneseOnes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("points");
        // 11.25 and 9.75 points are 15 and 13 pixels at 96 dpi (points × 96 / 72).
        QTest::newRow("Label1") << "Label1" << 11.25;
        QTest::newRow("Label2") << "Label2" << 11.25;
        QTest::newRow("Drive1") << "Drive1" << 9.75;
        QTest::newRow("Dir1") << "Dir1" << 9.75;
        QTest::newRow("File1") << "File1" << 9.75;
        QTest::newRow("ListView1") << "ListView1" << 9.75;
    }
    void fontsAreTheJapaneseOnes() {
        QFETCH(QString, name);
        QFETCH(double, points);
        const QFont font = control<QWidget>(name.toLatin1().constData())->font();
        // Two families are requested, in order; the second is what the system falls back to.
        QCOMPARE(font.families().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(font.families().value(1), QStringLiteral("IPAPGothic"));
        QCOMPARE(font.pointSizeF(), points);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(!font.italic());
        // What is drawn: a font that has the Japanese glyphs.
        const QString drawn = QFontInfo(font).family();
        // QFontInfo reports the family actually matched; it must cover the Japanese writing
        // system, and a failure prints its name.
        QVERIFY2(QFontDatabase::writingSystems(drawn).contains(QFontDatabase::Japanese), qPrintable(drawn));
    }

    void buttonsUseTheDefaultFont() {
        // Buttons keep the window's font, unlike the labels and lists above.
        QCOMPARE(control<QPushButton>("Command1")->font(), form_->font());
        QCOMPARE(control<QPushButton>("Command3")->font(), form_->font());
    }

    // The window opens with an empty list, so Command1 is off and the focus is on the next control in tab
    // order; once there is a row to send, Command1 takes its place at the head of the order.
    void command1HasTheFocusAndTabFollowsTheTabIndex() {
        // Focus belongs only to an active window, so the test waits for it first.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // Command1 starts disabled with the empty list, so focus falls on Drive1.
        QCOMPARE(QApplication::focusWidget(), control<QWidget>("Drive1"));
        QVERIFY(addFile(x(), QStringLiteral("A.TBL")));
        // With a row listed Command1 can take focus; the walk starts from it.
        control<QWidget>("Command1")->setFocus();
        QStringList order;
        // Seven Tab presses across the seven controls that take focus; labels and the frame are
        // skipped.
        for (int i = 0; i < 7; ++i) {
            order.append(QApplication::focusWidget()->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order,
                 QStringList({"Command1", "Drive1", "Dir1", "File1", "ListView1", "Command2", "Command3"}));
        // The seventh Tab wraps around to Command1.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
    }

    void listsOpenAtTheStartDirectory() {
        QCOMPARE(dir1()->path(), x());
        QCOMPARE(file1()->directory(), x());
        // The drive's root must be a prefix of X, and Dir1's tree hangs from that same root.
        const QString root = control<DriveList>("Drive1")->rootPath();
        QVERIFY2(x().startsWith(root), qPrintable(root));
        QCOMPARE(dir1()->root(), root);
        // The path from the root down, then the subdirectories.
        QVERIFY(directoryIndex(x()).isValid());
        QVERIFY(directoryIndex(y()).isValid());
        // After opening, Dir1's current item is X itself, not the root or Y.
        QCOMPARE(dir1()->currentItem()->data(0, Qt::UserRole).toString(), x());
    }

    // Hidden names (starting with a dot) are left out of both lists.
    void file1ListsTimetablesOnlyWhateverTheirCase() {
        QTemporaryDir mixed;
        QVERIFY(mixed.isValid());
        QVERIFY(writeFile(mixed.path() + QStringLiteral("/a.tbl")));
        QVERIFY(writeFile(mixed.path() + QStringLiteral("/B.TBL")));
        QVERIFY(writeFile(mixed.path() + QStringLiteral("/C.TXT")));
        QVERIFY(writeFile(mixed.path() + QStringLiteral("/D.TBL.bak")));
        QVERIFY(writeFile(mixed.path() + QStringLiteral("/.F.TBL")));
        QVERIFY(QDir(mixed.path()).mkdir(QStringLiteral("E.TBL")));
        QVERIFY(QDir(mixed.path()).mkdir(QStringLiteral(".G")));
        QVERIFY(enterDirectory(mixed.path()));
        // Only *.tbl in any case and only regular files: C.TXT, D.TBL.bak, the hidden .F.TBL and
        // the directory E.TBL are left out.
        QCOMPARE(fileNames(), QStringList({"a.tbl", "B.TBL"}));
        // E.TBL is a directory, so it shows among the subdirectories; the hidden .G does not.
        QCOMPARE(subdirectoryNames(), QStringList({"E.TBL"}));
    }

    // Only names that lead to regular files are timetables to list, and only directories are places to go:
    // a FIFO would keep the transfer waiting, a device would feed it without end.
    void listsShowOnlyWhatLeadsToRegularFilesAndDirectories() {
        QTemporaryDir special;
        QVERIFY(special.isValid());
        // encodeName gives the path as the system's bytes for std::filesystem to use.
        const std::filesystem::path at = QFile::encodeName(special.path()).toStdString();
        QVERIFY(writeFile(special.path() + QStringLiteral("/A.TBL")));
        QVERIFY(QDir(special.path()).mkdir(QStringLiteral("Y")));
        // mkfifo returns 0 when it succeeds; the FIFO is named as a timetable on purpose.
        QCOMPARE(::mkfifo((at / "FIFO.TBL").c_str(), 0600), 0);
        // Relative targets resolve inside the same directory, so LINK.TBL leads to the regular
        // A.TBL.
        std::filesystem::create_symlink("A.TBL", at / "LINK.TBL");
        std::filesystem::create_symlink("FIFO.TBL", at / "TOFIFO.TBL");
        std::filesystem::create_symlink("/dev/null", at / "NULL.TBL");
        std::filesystem::create_symlink("GONE", at / "GONE.TBL");
        std::filesystem::create_symlink("Y", at / "TOY");
        std::filesystem::create_symlink("FIFO.TBL", at / "TOFIFO");
        std::filesystem::create_symlink("/dev/null", at / "NULL");
        QVERIFY(enterDirectory(special.path()));
        // Kept: A.TBL and LINK.TBL, which leads to it. Left out: the FIFO, the link to it, the
        // link to a device and the dangling GONE.TBL.
        QCOMPARE(fileNames(), QStringList({"A.TBL", "LINK.TBL"}));
        QCOMPARE(dir1()->currentItem(), directoryItem(special.path()));
        // TOY leads to a directory, so it is listed and sorts before Y; the links to a FIFO and to
        // a device are not listed.
        QCOMPARE(subdirectoryNames(), QStringList({"TOY", "Y"}));
    }

    // A name that is not UTF-8 shows decoded, and the row keeps its bytes, so the transfer reads that file.
    void fileNameThatIsNotUtf8IsListedAndSent() {
        // Split into two literals because '1' is a hex digit: "\xFF1" would be read as one escape
        // instead of the byte 0xFF followed by "1.TBL".
        const QByteArray first(
            "\xFF"
            "1.TBL");
        // Split for the same reason as above: '2' would run on into the hex escape.
        const QByteArray second(
            "\xFF"
            "2.TBL");
        // QFile would decode the name on its way to the system: the files are made with their bytes.
        const std::filesystem::path directory = QFile::encodeName(x()).toStdString();
        // The two fixtures together make the two-file image that the link is expected to receive.
        std::filesystem::copy_file(test::fixturePath(test::kFirstOfTwoTimetable),
                                   directory / first.toStdString());
        std::filesystem::copy_file(test::fixturePath(test::kSecondOfTwoTimetable),
                                   directory / second.toStdString());
        // File1 shows the decoded name, so it is looked up by the same decoding.
        QVERIFY(addFile(x(), QFile::decodeName(first)));
        QVERIFY(addFile(x(), QFile::decodeName(second)));
        QCOMPARE(rows(),
                 QStringList({row(QFile::decodeName(first), x()), row(QFile::decodeName(second), x())}));
        const TransferList list = form_->transferList();
        QCOMPARE(list.size(), std::size_t{2});
        // The transfer list keeps the raw bytes of each name, not the decoded text.
        QCOMPARE(list[0].fileName, first.toStdString());
        QCOMPARE(list[1].fileName, second.toStdString());

        // One scripted reply for each of the exchanges the transfer makes.
        link_.replies = {"4f4b", "4f4b"};
        QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
        // The transfer runs on a worker thread; its one message marks the end.
        QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTransferTimeoutMs);
        // Completed, with two files and the image size as context.
        QVERIFY(sink_.shown.front() ==
                uploadMessage({UploadOutcome::Kind::Completed, 0, {}}, {2, test::twoFileImage().size()}));
        // bytesFrom(3) skips the first packets, which announce and start the exchange, and leaves
        // the image itself.
        QCOMPARE(link_.bytesFrom(3), test::twoFileImage());
    }

    void shiftClickSelectsThreeFilesThatAppendInListOrder() {
        // A row from Y comes first, so the rows added next must append after it.
        QVERIFY(addFile(y(), QStringLiteral("B.TBL")));
        QVERIFY(enterDirectory(x()));
        QCOMPARE(fileNames(), QStringList({"A.TBL", "B.TBL", "C.TBL", "D.TBL"}));
        clickItem(file1(), fileIndex(QStringLiteral("B.TBL")));
        // A shift-click from B to D selects B, C and D: three files.
        clickItem(file1(), fileIndex(QStringLiteral("D.TBL")), Qt::ShiftModifier);
        QCOMPARE(file1()->selectedItems().size(), 3);
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        // The three are appended after Y's B.TBL in File1's order; B.TBL from X isn't a duplicate
        // of B.TBL from Y.
        QCOMPARE(rows(),
                 QStringList({row("B.TBL", y()), row("B.TBL", x()), row("C.TBL", x()), row("D.TBL", x())}));
    }

    void ctrlClickSelectsScatteredFiles() {
        clickItem(file1(), fileIndex(QStringLiteral("D.TBL")));
        // Control-click adds A to D's selection; the rows follow the list's order, A before D, not
        // the clicks' order.
        clickItem(file1(), fileIndex(QStringLiteral("A.TBL")), Qt::ControlModifier);
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        QCOMPARE(rows(), QStringList({row("A.TBL", x()), row("D.TBL", x())}));
    }

    void duplicatesAreRefused_data() {
        // Each entry names its directory by its first letter and its file after the slash; mid(2)
        // strips "X/" or "Y/".
        QTest::addColumn<QStringList>("added");  // "X/name" or "Y/name", in order
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the same file twice") << QStringList{"X/A.TBL", "X/A.TBL"} << QStringList{"X/A.TBL"};
        QTest::newRow("one name from two directories")
            << QStringList{"X/A.TBL", "Y/A.TBL"} << QStringList{"X/A.TBL", "Y/A.TBL"};
        // The name is in one row and the directory in another: the file itself is not listed.
        QTest::newRow("name and directory from different rows")
            << QStringList{"X/A.TBL", "Y/B.TBL", "X/B.TBL"} << QStringList{"X/A.TBL", "Y/B.TBL", "X/B.TBL"};
        // A refused duplicate changes nothing else: the rows added before it keep their order.
        QTest::newRow("a file again after others") << QStringList{"X/A.TBL", "Y/B.TBL", "X/C.TBL", "Y/B.TBL"}
                                                   << QStringList{"X/A.TBL", "Y/B.TBL", "X/C.TBL"};
    }
    void duplicatesAreRefused() {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);
        // Any entry not starting with 'X' lives in Y.
        auto where = [this](const QString& entry) { return entry.startsWith(u'X') ? x() : y(); };
        for (const QString& entry : added) {
            QVERIFY(addFile(where(entry), entry.mid(2)));
        }
        QStringList expectedRows;
        for (const QString& entry : expected) {
            expectedRows.append(row(entry.mid(2), where(entry)));
        }
        QCOMPARE(rows(), expectedRows);
    }

    void namesDifferingInCaseAreDifferentFiles() {
        // a.tbl and A.TBL can live side by side on a case-sensitive file system.
        QVERIFY(writeFile(x() + QStringLiteral("/a.tbl")));
        QVERIFY(addFile(x(), QStringLiteral("A.TBL")));
        QVERIFY(addFile(x(), QStringLiteral("a.tbl")));
        // Both are added: duplicates are matched by exact name, case included.
        QCOMPARE(rows(), QStringList({row("A.TBL", x()), row("a.tbl", x())}));
    }

    void doubleClickInFile1AddsTheFile() {
        // A double click adds the file without Command2.
        doubleClickItem(file1(), fileIndex(QStringLiteral("C.TBL")));
        QCOMPARE(rows(), QStringList({row("C.TBL", x())}));
    }

    void enterInFile1AddsTheSelectedFiles_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Return from the main keyboard; keypad Enter arrives with KeypadModifier, as a keyboard
        // delivers it.
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }
    void enterInFile1AddsTheSelectedFiles() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        clickItem(file1(), fileIndex(QStringLiteral("B.TBL")));
        clickItem(file1(), fileIndex(QStringLiteral("D.TBL")), Qt::ControlModifier);
        // The clicks give File1 focus, so the key goes to the list and not to a button.
        QCOMPARE(QApplication::focusWidget(), file1());
        // Enter adds every selected file, here B and D.
        QTest::keyClick(file1(), Qt::Key(key), modifiers);
        QCOMPARE(rows(), QStringList({row("B.TBL", x()), row("D.TBL", x())}));
        // No calls on the link means no transfer started, so Command1 did not take the key.
        QVERIFY(link_.calls.empty());  // no default button took the key as well
    }

    void deleteRemovesTheSelectedRows() {
        // Selecting all and adding gives rows A, B, C, D.
        file1()->selectAll();
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        clickItem(listView1(), listView1()->model()->index(0, 0));
        clickItem(listView1(), listView1()->model()->index(2, 0), Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), listView1());
        // Delete removes rows 0 and 2, A and C, leaving B and D in order.
        QTest::keyClick(listView1(), Qt::Key_Delete);
        QCOMPARE(rows(), QStringList({row("B.TBL", x()), row("D.TBL", x())}));
        // Enter in the list presses no button.
        QTest::keyClick(listView1(), Qt::Key_Return);
        QCOMPARE(rows(), QStringList({row("B.TBL", x()), row("D.TBL", x())}));
        // Return in ListView1 started no transfer either.
        QVERIFY(link_.calls.empty());
    }

    void keysOnAFocusedButtonPressIt_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Each row presses every button by this key.
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
    }
    void keysOnAFocusedButtonPressIt() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // Focuses the named button and presses the key; a button that won't take focus, e.g. a
        // disabled one, makes it return false.
        auto press = [&](const char* name) {
            auto* button = control<QPushButton>(name);
            button->setFocus();
            if (QApplication::focusWidget() != button) {
                qWarning() << name << "did not take the focus";
                return false;
            }
            QTest::keyClick(button, Qt::Key(key), modifiers);
            return true;
        };
        // Selects C.TBL so that Command2 has something to add.
        clickItem(file1(), fileIndex(QStringLiteral("C.TBL")));
        QVERIFY(press("Command2"));
        QCOMPARE(rows(), QStringList({row("C.TBL", x())}));
        clickItem(listView1(), listView1()->model()->index(0, 0));
        // Command3 removes the selected row, emptying the list.
        QVERIFY(press("Command3"));
        QCOMPARE(rows(), QStringList());
        // Neither button talked to the link.
        QVERIFY(link_.calls.empty());
        // C.TBL is still selected in File1, so a mouse click adds it again and Command1 has a row
        // to send.
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        link_.replies = {"4f4b", "4f4b"};
        QVERIFY(press("Command1"));
        QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTransferTimeoutMs);
        // The key on Command1 started a transfer: its first call on the link is ConnectServer().
        QCOMPARE(link_.calls.front(), std::string("ConnectServer()"));
        for (const char* name : {"Command1", "Command2", "Command3"}) {
            // Focus and keys made no button a default.
            QVERIFY(!control<QPushButton>(name)->isDefault());
        }
    }

    void directoryTextEndsInOneSeparator() {
        // The root keeps its one slash; any other path gets one appended.
        QCOMPARE(directoryText(QStringLiteral("/")), QStringLiteral("/"));
        QCOMPARE(directoryText(QStringLiteral("/srv/timetables")), QStringLiteral("/srv/timetables/"));
    }

    void selectedRowsAreRemovedAndTheOthersKeepTheirOrder() {
        QVERIFY(enterDirectory(x()));
        file1()->selectAll();
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        // The four files of X are all listed.
        QCOMPARE(rows().size(), 4);
        clickItem(listView1(), listView1()->model()->index(0, 0));
        clickItem(listView1(), listView1()->model()->index(2, 0), Qt::ControlModifier);
        clickItem(listView1(), listView1()->model()->index(3, 0), Qt::ControlModifier);
        // Rows 0, 2 and 3 are selected, so only row 1, B.TBL, remains.
        QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
        QCOMPARE(rows(), QStringList({row("B.TBL", x())}));
    }

    void removingWithNothingSelectedKeepsEveryRow() {
        // On an empty list, Command3 does nothing.
        QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
        QCOMPARE(rows(), QStringList());
        QVERIFY(addFile(x(), QStringLiteral("A.TBL")));
        // Cleared so that no row is selected, whatever adding the file selected.
        listView1()->clearSelection();
        QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
        QCOMPARE(rows(), QStringList({row("A.TBL", x())}));
    }

    void doubleClickInListView1RemovesTheRow() {
        file1()->selectAll();
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        // Row 1 is B.TBL; the rows around it keep their order.
        doubleClickItem(listView1(), listView1()->model()->index(1, 0));
        QCOMPARE(rows(), QStringList({row("A.TBL", x()), row("C.TBL", x()), row("D.TBL", x())}));
    }

    void file1FollowsDir1() {
        // Double-clicking Y's item in Dir1 moves Dir1 there, and File1 follows.
        doubleClickItem(dir1(), directoryIndex(y()));
        QTRY_COMPARE_WITH_TIMEOUT(file1()->directory(), y(), kListingTimeoutMs);
        QCOMPARE(dir1()->path(), y());
        QCOMPARE(fileNames(), QStringList({"A.TBL", "B.TBL"}));
        // Back up the path to the parent.
        doubleClickItem(dir1(), directoryIndex(x()));
        QTRY_COMPARE_WITH_TIMEOUT(file1()->directory(), x(), kListingTimeoutMs);
        QCOMPARE(dir1()->path(), x());
        QCOMPARE(fileNames(), QStringList({"A.TBL", "B.TBL", "C.TBL", "D.TBL"}));
    }

    void unreadableDirectoryKeepsThePreviousOne() {
        // The subdirectory is made and X listed again, so Dir1 has an item for it.
        QVERIFY(QDir(x()).mkdir(QStringLiteral("gone")));
        QVERIFY(enterDirectory(x()));
        const QModelIndex gone = directoryIndex(x() + QStringLiteral("/gone"));
        QVERIFY(gone.isValid());
        // Removed after listing, so its item leads nowhere.
        QVERIFY(QDir(x()).rmdir(QStringLiteral("gone")));
        QSignalSpy refused(dir1(), &DirectoryList::locationRefused);
        doubleClickItem(dir1(), gone);
        // Dir1 reports the refused path once.
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, kListingTimeoutMs);
        QCOMPARE(refused.first().at(0).toString(), x() + QStringLiteral("/gone"));
        QCOMPARE(dir1()->path(), x());
        QCOMPARE(dir1()->currentItem()->data(0, Qt::UserRole).toString(), x());
        QCOMPARE(file1()->directory(), x());
        // Both lists stay at X with its files.
        QCOMPARE(fileNames(), QStringList({"A.TBL", "B.TBL", "C.TBL", "D.TBL"}));
    }

    // Dir1 read a directory that is gone when File1 reads it: Dir1 goes back to the directory whose files
    // File1 shows, so that the files added come from the directory shown.
    void directoryGoneBeforeItsFilesAreReadKeepsThePreviousOne() {
        QSignalSpy refused(file1(), &FileList::directoryRefused);
        QSignalSpy entered(dir1(), &DirectoryList::pathChanged);
        // Dir1 empties itself to show Y once it has read it, and only then asks File1 for Y's files: Y goes
        // in between.
        bool removed = false;
        const QObject thisTest;  // ends the connection with the test
        // The context object ends the connection when the test returns. The model reset is Dir1
        // emptying itself for Y, per the comment above, so Y is removed just before File1 reads
        // it.
        connect(dir1()->model(), &QAbstractItemModel::modelReset, &thisTest, [&] {
            // Only the first reset removes Y; later resets, such as the one for going back to X,
            // find `removed` set.
            if (!removed) {
                removed = QDir(y()).removeRecursively();
            }
        });
        dir1()->setLocation(dir1()->root(), y());
        // File1 refuses Y, since it is gone by then.
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, kListingTimeoutMs);
        QVERIFY(removed);
        QCOMPARE(refused.first().at(0).toString(), y());
        // Dir1 goes back to X, the directory whose files File1 still shows.
        QTRY_VERIFY_WITH_TIMEOUT(sawDirectory(entered, x()), kListingTimeoutMs);
        QCOMPARE(dir1()->path(), x());
        QCOMPARE(file1()->directory(), x());
        QCOMPARE(fileNames(), QStringList({"A.TBL", "B.TBL", "C.TBL", "D.TBL"}));
    }

    void dir1AndFile1FollowDrive1() {
        auto* drive1 = control<DriveList>("Drive1");
        const int before = drive1->currentIndex();
        // A made-up drive entry whose item data is Y, used as its root.
        drive1->addItem(QStringLiteral("Y"), y());
        drive1->setCurrentIndex(drive1->count() - 1);
        QTRY_COMPARE_WITH_TIMEOUT(file1()->directory(), y(), kListingTimeoutMs);
        // Y is the new root and the location, since a drive change starts at its root.
        QCOMPARE(dir1()->root(), y());
        QCOMPARE(dir1()->path(), y());
        QCOMPARE(fileNames(), QStringList({"A.TBL", "B.TBL"}));
        // Going back to the first drive puts Dir1 at that drive's root, not at X.
        drive1->setCurrentIndex(before);
        QTRY_COMPARE_WITH_TIMEOUT(dir1()->path(), drive1->rootPath(), kListingTimeoutMs);
    }

    void unreadableDriveKeepsThePreviousOne() {
        auto* drive1 = control<DriveList>("Drive1");
        const int before = drive1->currentIndex();
        // The root of this entry does not exist.
        drive1->addItem(QStringLiteral("no medium"), x() + QStringLiteral("/no-medium"));
        QSignalSpy refused(dir1(), &DirectoryList::locationRefused);
        drive1->setCurrentIndex(drive1->count() - 1);
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, kListingTimeoutMs);
        // After the refusal Drive1 shows the drive it had before.
        QCOMPARE(drive1->currentIndex(), before);
        QCOMPARE(dir1()->path(), x());
        QCOMPARE(fileNames(), QStringList({"A.TBL", "B.TBL", "C.TBL", "D.TBL"}));
    }

    // The lists read directories off the window's thread: a request returns before the directory is
    // read, and the lists show it once it is.
    void listingReturnsBeforeTheDirectoryIsRead() {
        QSignalSpy entered(dir1(), &DirectoryList::pathChanged);
        dir1()->setLocation(dir1()->root(), y());
        // No pathChanged yet: setLocation returns before Y is read.
        QVERIFY(entered.isEmpty());
        // Until Y has been read, both lists keep showing X.
        QCOMPARE(dir1()->path(), x());
        QCOMPARE(file1()->directory(), x());
        QCOMPARE(fileNames(), QStringList({"A.TBL", "B.TBL", "C.TBL", "D.TBL"}));
        QTRY_COMPARE_WITH_TIMEOUT(file1()->directory(), y(), kListingTimeoutMs);
        QCOMPARE(dir1()->path(), y());
        QCOMPARE(fileNames(), QStringList({"A.TBL", "B.TBL"}));

        // A new window opens with empty lists, which fill afterwards.
        Form1 other(link_, sink_, y());
        auto* otherFile1 = other.findChild<FileList*>(QStringLiteral("File1"));
        // The drive list is also empty straight after construction.
        QCOMPARE(other.findChild<DriveList*>(QStringLiteral("Drive1"))->count(), 0);
        QCOMPARE(otherFile1->count(), 0);
        // Y's two files arrive without the window ever being shown.
        QTRY_COMPARE_WITH_TIMEOUT(otherFile1->count(), 2, kListingTimeoutMs);
        QCOMPARE(otherFile1->directory(), y());
    }

    // Files and subdirectories that appear in the shown directory are added, those that vanish go, and
    // the files that stay keep their selection.
    void listsFollowTheDirectoryShown() {
        clickItem(file1(), fileIndex(QStringLiteral("B.TBL")));
        clickItem(file1(), fileIndex(QStringLiteral("D.TBL")), Qt::ControlModifier);
        // BB.TBL should appear; E.TXT and the hidden .F.TBL should not.
        QVERIFY(writeFile(x() + QStringLiteral("/BB.TBL")));
        QVERIFY(writeFile(x() + QStringLiteral("/E.TXT")));
        QVERIFY(writeFile(x() + QStringLiteral("/.F.TBL")));
        QVERIFY(QDir(x()).mkdir(QStringLiteral("Z")));
        // BB.TBL sorts between B.TBL and C.TBL.
        QTRY_COMPARE_WITH_TIMEOUT(fileNames(), QStringList({"A.TBL", "B.TBL", "BB.TBL", "C.TBL", "D.TBL"}),
                                  kListingTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(subdirectoryNames(), QStringList({"Y", "Z"}), kListingTimeoutMs);
        // B and D are still selected after the new rows came in; the names are compared as bytes.
        QCOMPARE(file1()->selectedFileNames(), QList<QByteArray>({"B.TBL", "D.TBL"}));

        // B.TBL goes and Y goes with all its files.
        QVERIFY(QFile::remove(x() + QStringLiteral("/B.TBL")));
        QVERIFY(QDir(y()).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(fileNames(), QStringList({"A.TBL", "BB.TBL", "C.TBL", "D.TBL"}),
                                  kListingTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(subdirectoryNames(), QStringList({"Z"}), kListingTimeoutMs);
        // Only D.TBL remains selected, since its selected neighbour vanished.
        QCOMPARE(file1()->selectedFileNames(), QList<QByteArray>({"D.TBL"}));
        // The current item of Dir1 is still X after the tree changed under it.
        QCOMPARE(dir1()->currentItem(), directoryItem(x()));
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        // Command2 adds only the one file still selected.
        QCOMPARE(rows(), QStringList({row("D.TBL", x())}));
    }

    // A listing that a newer request overtook is dropped, even when it is read last.
    void supersededListingIsDropped() {
        QTemporaryDir older;
        QTemporaryDir newer;
        QVERIFY(older.isValid() && newer.isValid());
        // Many names, so that the older directory takes longer to read than the newer one.
        for (int i = 0; i < 500; ++i) {
            // Names OLD000 to OLD499: arg(i, 3, 10, '0') pads to three digits, e.g. 7 gives
            // "OLD007".
            QVERIFY(writeFile(older.path() + QStringLiteral("/OLD%1.TBL").arg(i, 3, 10, QChar(u'0'))));
        }
        QVERIFY(writeFile(newer.path() + QStringLiteral("/NEW.TBL")));
        QStringList everShown;
        const QObject thisTest;  // ends the connection with the test
        connect(file1()->model(), &QAbstractItemModel::rowsInserted, &thisTest,
                [&](const QModelIndex&, int first, int last) {
                    for (int row = first; row <= last; ++row) {
                        everShown.append(file1()->item(row)->text());
                    }
                });

        // Two requests back to back; only the second may be shown.
        file1()->setDirectory(older.path());
        file1()->setDirectory(newer.path());
        QTRY_COMPARE_WITH_TIMEOUT(fileNames(), QStringList({"NEW.TBL"}), kListingTimeoutMs);
        // Once every read has ended, the older result has come too, if it comes at all.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kListingTimeoutMs));
        // Delivers any result that the ended reads have queued.
        QCoreApplication::processEvents();
        QCOMPARE(file1()->directory(), newer.path());
        QCOMPARE(fileNames(), QStringList({"NEW.TBL"}));
        // No OLD name was ever inserted, not even for a moment.
        QCOMPARE(everShown, QStringList({"NEW.TBL"}));
    }

    void emptyListTransfersNothing() {
        // Command1 on an empty list does nothing.
        QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
        QVERIFY(sink_.shown.empty());
        QVERIFY(link_.calls.empty());
    }

    void malformedSecondFileIsReportedAndNothingIsSent() {
        // E.TBL holds the malformed contents; added between A and B it is row 1.
        QVERIFY(writeFile(x() + QStringLiteral("/E.TBL"), kMalformedTimetable));
        QVERIFY(addFile(x(), QStringLiteral("A.TBL")));
        QVERIFY(addFile(x(), QStringLiteral("E.TBL")));
        QVERIFY(addFile(x(), QStringLiteral("B.TBL")));
        auto* listView1 = control<QTreeWidget>("ListView1");
        QTreeWidgetItem* malformed = listView1->topLevelItem(1);
        // Before sending, the row says which line is wrong, and the meter counts the two files that read.
        QTRY_VERIFY_WITH_TIMEOUT(malformed->toolTip(0).contains(QStringLiteral("\n2行目: ")),
                                 kListingTimeoutMs);
        // The meter lies between ListView1 and Command3, and counts the bytes of the files that
        // read.
        auto* meter = form_->findChild<QProgressBar*>(QStringLiteral("CapacityMeter"));
        QVERIFY(meter);
        QVERIFY(meter->value() > 0);
        QVERIFY(meter->geometry().top() > listView1->geometry().bottom());
        QVERIFY(meter->geometry().bottom() < control<QWidget>("Command3")->geometry().top());
        // B's row is selected before sending; the failure moves the selection to E.
        listView1->topLevelItem(2)->setSelected(true);

        QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTransferTimeoutMs);
        // The row the transfer stopped at is the one selected.
        QCOMPARE(listView1->selectedItems(), QList<QTreeWidgetItem*>{malformed});
        QCOMPARE(listView1->currentItem(), malformed);
        const TransferMessage& shown = sink_.shown.front();
        QCOMPARE(QString::fromStdString(shown.text), QStringLiteral("時刻表に異常がありました。"));
        QCOMPARE(QString::fromStdString(shown.title), QStringLiteral("Tavenmori"));
        QCOMPARE(shown.icon, TransferMessage::Icon::Error);
        const QString detail = QString::fromStdString(shown.detail);
        // The detail starts with the file's full path and the line it fails at.
        QVERIFY2(detail.startsWith(x() + QStringLiteral("/E.TBL\n2行目: ")), qPrintable(detail));
        // Nothing reached the link: the transfer stopped before connecting.
        QVERIFY(link_.calls.empty());
    }

    // The data exchange of the next transfer runs until it is stopped, the device having taken 10 image
    // bytes.
    void scriptUploadThatRunsUntilStopped() {
        // The first exchange completes; the second keeps reporting that it is running.
        link_.exchanges = {{link_status::kCompleted}, {link_status::kRunning}};
        link_.replies = {"4f4b", "4f4b"};
        // Progress the link reports while the exchange runs.
        link_.progress = ExchangeProgress{11, 0};
        // Keeps the worker's wait from spinning: it calls GetServerStatus about once a millisecond.
        link_.onCall = [](const std::string& call) {
            if (call.starts_with("GetServerStatus")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
    }

    TransferProgressDialog* progressDialog() const {
        // The progress dialog is a child of the window, found by its object name.
        return form_->findChild<TransferProgressDialog*>(QStringLiteral("TransferProgressDialog"));
    }
    QString shownStage() const {
        // Text of the dialog's Stage label.
        return progressDialog()->findChild<QLabel*>(QStringLiteral("Stage"))->text();
    }

    [[nodiscard]] bool controlsTakeInput(bool expected) const {
        // Each of the seven controls that take focus must be enabled exactly when `expected` is
        // true; the first that differs is named.
        for (const char* name :
             {"Command1", "Drive1", "Dir1", "File1", "ListView1", "Command2", "Command3"}) {
            if (control<QWidget>(name)->isEnabled() != expected) {
                qWarning() << name << (expected ? "takes no input" : "takes input");
                return false;
            }
        }
        return true;
    }

    // Starts a transfer of A.TBL that runs until it is stopped, and waits until the dialog shows it sending.
    [[nodiscard]] bool startTransferThatRunsUntilStopped() {
        // A.TBL is the one row the transfer will send.
        if (!addFile(x(), QStringLiteral("A.TBL"))) {
            return false;
        }
        // The link is scripted before Command1 is pressed, because the worker starts using it
        // straight away.
        scriptUploadThatRunsUntilStopped();
        // Focus is put on Command1 so that the tests can check it is given back there.
        control<QPushButton>("Command1")->setFocus();
        QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
        // Waits until the dialog is shown and its Stage label reads "送信中…".
        if (!QTest::qWaitFor([this] { return progressDialog()->isVisible() && shownStage() == "送信中…"; },
                             kTransferTimeoutMs)) {
            qWarning() << "the dialog does not show the transfer sending";
            return false;
        }
        return true;
    }

    // While the transfer runs, the window's controls take no input, a busy cursor is over it and the dialog
    // shows the bytes the device has taken; 「中止」 ends it with one message, the link freed, and gives the
    // window back as it was.
    void stopEndsTheTransferWithOneMessageAndGivesTheWindowBack() {
        QVERIFY(startTransferThatRunsUntilStopped());
        auto* bar = progressDialog()->findChild<QProgressBar*>(QStringLiteral("Progress"));
        // The dialog's bar reaches the 10 bytes the device has taken.
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 10, kTransferTimeoutMs);
        QVERIFY(controlsTakeInput(false));
        QCOMPARE(form_->cursor().shape(), Qt::BusyCursor);
        // No message yet while the transfer runs.
        QVERIFY(sink_.shown.empty());

        // The spy is made before Stop, so the finished signal can't be missed.
        QSignalSpy ended(form_->findChild<BackgroundTransfer*>(), &BackgroundTransfer::finished);
        QTest::mouseClick(progressDialog()->findChild<QPushButton*>(QStringLiteral("Stop")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTransferTimeoutMs);
        QVERIFY(sink_.shown.front() ==
                uploadMessage({UploadOutcome::Kind::Cancelled, 0, {}}, UploadContext{}));
        // The last three calls free the link in this order.
        const std::vector<std::string> last(link_.calls.end() - 3, link_.calls.end());
        QCOMPARE(last, (std::vector<std::string>{"EndCommToApplet()", "SetCommunicationState(0)",
                                                 "DisConnectServer()"}));
        QVERIFY(!progressDialog()->isVisible());
        QVERIFY(controlsTakeInput(true));
        QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
        // Focus returns to Command1, where it was when the transfer started.
        QCOMPARE(form_->focusWidget(), control<QWidget>("Command1"));
        // The transfer said once that it ended; what it queued before is handled, and nothing more comes.
        QVERIFY(!ended.isEmpty() || ended.wait(kTransferTimeoutMs));
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(sink_.shown.size(), std::size_t{1});
    }

    // A close request during a transfer stops it as 「中止」 does; the window closes once its message is
    // shown.
    void closeDuringATransferStopsItAndClosesOnceItEnded() {
        QVERIFY(startTransferThatRunsUntilStopped());
        // close() is refused while the transfer runs; the window stays visible.
        QVERIFY(!form_->close());
        QVERIFY(form_->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTransferTimeoutMs);
        QVERIFY(sink_.shown.front() ==
                uploadMessage({UploadOutcome::Kind::Cancelled, 0, {}}, UploadContext{}));
        // The window closes by itself once the message has been shown.
        QTRY_VERIFY(!form_->isVisible());
        // The link was freed before the window closed.
        QCOMPARE(link_.calls.back(), std::string("DisConnectServer()"));
    }

    // The texts of the outcomes are the transfer command's to test; here the window hands the command its
    // list in order and its own handle, and the sink the command's message.
    void command1SendsTheListInOrderAndShowsTheOutcome() {
        // Y/B.TBL gets the first fixture and X/A.TBL the second; added in that order, they match
        // the image's order.
        QVERIFY(writeFile(y() + QStringLiteral("/B.TBL"),
                          QByteArray::fromStdString(test::fixtureText(test::kFirstOfTwoTimetable))));
        QVERIFY(writeFile(x() + QStringLiteral("/A.TBL"),
                          QByteArray::fromStdString(test::fixtureText(test::kSecondOfTwoTimetable))));
        link_.replies = {"4f4b", "4f4b"};
        QVERIFY(addFile(y(), QStringLiteral("B.TBL")));
        QVERIFY(addFile(x(), QStringLiteral("A.TBL")));

        QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTransferTimeoutMs);
        QVERIFY(sink_.shown.front() ==
                uploadMessage({UploadOutcome::Kind::Completed, 0, {}}, {2, test::twoFileImage().size()}));
        QCOMPARE(link_.calls.front(), std::string("ConnectServer()"));
        // The window's native handle, as the decimal text that SetJob is expected to carry.
        const std::string handle = std::to_string(static_cast<WindowHandle>(form_->winId()));
        // "SetJob(" is 7 characters, then the handle and a comma: a handle of 12345 gives the
        // prefix "SetJob(12345,". It is the third call on the link.
        QCOMPARE(link_.calls.at(2).substr(0, 7 + handle.size() + 1), "SetJob(" + handle + ",");
        // Packets 0 and 1 announce, packet 2 starts the data exchange, then the image.
        QCOMPARE(link_.bytesFrom(3), test::twoFileImage());
    }

    // A drop made before the transfer whose check ends while the list is sent is added once the transfer
    // has ended; the transfer sends the rows listed when it was pressed.
    void dropCheckedDuringATransferIsAddedAfterIt() {
        QVERIFY(startTransferThatRunsUntilStopped());
        // Emits the finished check of a drop directly: B.TBL and A.TBL from X, at point (5, 5).
        emit control<TransferListView>("ListView1")
            ->filesDropped({{directoryText(x()), "B.TBL"}, {directoryText(x()), "A.TBL"}}, {}, {5, 5});
        // While the transfer runs the rows stay as they were when Command1 was pressed.
        QCOMPARE(rows(), QStringList({row(QStringLiteral("A.TBL"), x())}));
        QTest::mouseClick(progressDialog()->findChild<QPushButton*>(QStringLiteral("Stop")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTransferTimeoutMs);
        // After the transfer, B.TBL is added; A.TBL is refused as already listed.
        QCOMPARE(rows(), QStringList({row(QStringLiteral("A.TBL"), x()), row(QStringLiteral("B.TBL"), x())}));
        QCOMPARE(QToolTip::text(), QStringLiteral("A.TBL: すでに一覧にあります"));
    }

    // When the folder shown is deleted, Dir1 and File1 move to its parent; made again, it can be entered.
    void deletedFolderMovesTheListsToItsParent() {
        QVERIFY(enterDirectory(y()));
        QVERIFY(QDir(y()).removeRecursively());
        // Both lists move to X, Y's parent.
        QTRY_COMPARE_WITH_TIMEOUT(dir1()->path(), x(), kListingTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(file1()->directory(), x(), kListingTimeoutMs);
        QVERIFY(!subdirectoryNames().contains(QStringLiteral("Y")));

        // Y is made again with a timetable in it.
        QVERIFY(QDir(x()).mkdir(QStringLiteral("Y")));
        QVERIFY(writeFile(y() + QStringLiteral("/E.TBL")));
        // Dir1 picks up the new Y without being asked to list X again.
        QTRY_VERIFY_WITH_TIMEOUT(subdirectoryNames().contains(QStringLiteral("Y")), kListingTimeoutMs);
        doubleClickItem(dir1(), directoryIndex(y()));
        QTRY_COMPARE_WITH_TIMEOUT(file1()->directory(), y(), kListingTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(fileNames(), QStringList({"E.TBL"}), kListingTimeoutMs);
    }

    void dropAddsTimetablesInDropOrderAndSaysWhyOthersAreRefused() {
        // The directory as bytes with a trailing separator, so names can be appended directly.
        const QByteArray directory = QFile::encodeName(x()) + '/';
        // A name whose bytes are not UTF-8.
        const QByteArray notUtf8("\x82\xA0.tbl");
        QVERIFY(writeFile(x() + QStringLiteral("/notes.txt")));
        QVERIFY(std::filesystem::copy_file(test::fixturePath(test::kFirstOfTwoTimetable),
                                           (directory + notUtf8).toStdString()));
        // A FIFO named as a timetable.
        QCOMPARE(::mkfifo((directory + "P.TBL").constData(), 0600), 0);
        // A link to a device, named as a timetable.
        QCOMPARE(::symlink("/dev/null", (directory + "N.TBL").constData()), 0);
        // A link by absolute path to the regular B.TBL; it counts as a timetable.
        QCOMPARE(::symlink((directory + "B.TBL").constData(), (directory + "L.TBL").constData()), 0);
        // A.TBL is listed before the drop, so dropping it again is a duplicate.
        QVERIFY(addFile(x(), QStringLiteral("A.TBL")));

        // The order of the drop; accepted files are appended in this order.
        const QList<QByteArray> names = {"C.TBL", "Y",     "notes.txt", notUtf8,
                                         "P.TBL", "N.TBL", "A.TBL",     "L.TBL"};
        QList<QUrl> urls;
        for (const QByteArray& name : names) {
            urls.append(fileUrl(directory + name));
        }
        // filesDropped is emitted once the dropped files have been checked.
        QSignalSpy checked(control<TransferListView>("ListView1"), &TransferListView::filesDropped);
        QVERIFY(drop(urlData(urls)));
        QVERIFY(QTest::qWaitFor([&] { return checked.count() == 1; }, kListingTimeoutMs));

        // Accepted, in drop order after A.TBL: C.TBL, the non-UTF-8 name and L.TBL.
        QCOMPARE(rows(),
                 QStringList({row(QStringLiteral("A.TBL"), x()), row(QStringLiteral("C.TBL"), x()),
                              row(QFile::decodeName(notUtf8), x()), row(QStringLiteral("L.TBL"), x())}));
        // The row keeps the name's raw bytes and the directory with its trailing separator.
        QCOMPARE(form_->transferList().at(2).fileName, notUtf8.toStdString());
        QCOMPARE(form_->transferList().at(2).directory, directory.toStdString());
        QVERIFY(QToolTip::isVisible());
        // One line per refused entry, in drop order: the folder, the non-*.TBL file, the two
        // entries that are not regular files, then the duplicate.
        QCOMPARE(QToolTip::text(), QStringLiteral("Y: フォルダーは追加できません\n"
                                                  "notes.txt: *.TBL ではありません\n"
                                                  "P.TBL: 通常のファイルではありません\n"
                                                  "N.TBL: 通常のファイルではありません\n"
                                                  "A.TBL: すでに一覧にあります"));
    }

    void filesGivenToTheProgramAreAddedAsIfDropped() {
        QVERIFY(writeFile(x() + QStringLiteral("/notes.txt")));
        const QString started = QDir::currentPath();
        // Makes Y the current directory so that the relative "B.TBL" names Y's file.
        QVERIFY(QDir::setCurrent(y()));
        QSignalSpy checked(control<TransferListView>("ListView1"), &TransferListView::filesDropped);
        // Relative names are resolved during this call: the current directory is restored before
        // the check ends.
        form_->addFiles(
            {QStringLiteral("B.TBL"), x() + QStringLiteral("/C.TBL"), x() + QStringLiteral("/notes.txt")});
        QVERIFY(QDir::setCurrent(started));
        QVERIFY(QTest::qWaitFor([&] { return checked.count() == 1; }, kListingTimeoutMs));

        // B.TBL from Y and C.TBL from X are added; notes.txt is refused.
        QCOMPARE(rows(), QStringList({row(QStringLiteral("B.TBL"), y()), row(QStringLiteral("C.TBL"), x())}));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("notes.txt: *.TBL ではありません"));
    }

    void onlyLocalFilesAndOwnRowsMayBeDropped_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // A non-file URL is refused at the drag's start.
        QTest::newRow("web page") << QList<QUrl>{QUrl(QStringLiteral("https://example.org/A.TBL"))}
                                  << QString() << false;
        // Plain text, even when it reads as a path, is refused.
        QTest::newRow("text") << QList<QUrl>{} << QStringLiteral("/tmp/A.TBL") << false;
        // A local file URL is accepted even though the file does not exist.
        QTest::newRow("local file") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/nowhere/A.TBL"))}
                                    << QString() << true;
    }
    void onlyLocalFilesAndOwnRowsMayBeDropped() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        auto* data = urlData(urls);
        if (!text.isEmpty()) {
            data->setText(text);
        }
        QCOMPARE(drop(data), accepted);
        // None of the three adds a row.
        QCOMPARE(listView1()->topLevelItemCount(), 0);
    }

    void rowsFromAnotherListAreNotMovedHere() {
        QVERIFY(addFile(x(), QStringLiteral("A.TBL")));
        QVERIFY(addFile(x(), QStringLiteral("B.TBL")));
        Form1 other(link_, sink_, x());
        auto* otherList = other.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        QVERIFY(otherList != nullptr);
        // A row placed directly into the other window's list.
        new QTreeWidgetItem(otherList, {QStringLiteral("Z.TBL"), x() + u'/'});
        // Rows from another window's list are refused, even when dropped above an existing row.
        QVERIFY(!drop(otherList->model()->mimeData({otherList->model()->index(0, 0)}), aboveRow(0)));
        QCOMPARE(rows(), QStringList({row(QStringLiteral("A.TBL"), x()), row(QStringLiteral("B.TBL"), x())}));
    }

    void draggedRowsMoveWithTheirData_data() {
        QTest::addColumn<QList<int>>("dragged");
        // The row to drop above, or -1 for below the last row.
        QTest::addColumn<int>("dropAbove");
        QTest::addColumn<QString>("order");
        QTest::newRow("last to top") << QList<int>{3} << 0 << QStringLiteral("DABC");
        QTest::newRow("first to bottom") << QList<int>{0} << -1 << QStringLiteral("BCDA");
        // Dragging A and D and dropping them above C leaves B, then A and D, then C.
        QTest::newRow("two scattered between") << QList<int>{0, 3} << 2 << QStringLiteral("BADC");
        // Dropping a row onto its own place changes nothing.
        QTest::newRow("onto itself") << QList<int>{1} << 1 << QStringLiteral("ABCD");
    }
    void draggedRowsMoveWithTheirData() {
        QFETCH(QList<int>, dragged);
        QFETCH(int, dropAbove);
        QFETCH(QString, order);
        // B.TBL comes from Y, so its directory text must travel with it.
        QVERIFY(addFile(x(), QStringLiteral("A.TBL")));
        QVERIFY(addFile(y(), QStringLiteral("B.TBL")));
        QVERIFY(addFile(x(), QStringLiteral("C.TBL")));
        QVERIFY(addFile(x(), QStringLiteral("D.TBL")));
        // Five pixels below and right of the last row's bottom-left corner: past every row.
        const QPoint below =
            listView1()->visualRect(listView1()->model()->index(3, 0)).bottomLeft() + QPoint(5, 5);
        QVERIFY(dragRows(dragged, dropAbove < 0 ? below : aboveRow(dropAbove)));
        QStringList expected;
        for (QChar name : order) {
            // B's directory is Y, every other row's is X.
            expected.append(row(QString(name) + QStringLiteral(".TBL"), name == u'B' ? y() : x()));
        }
        QCOMPARE(rows(), expected);
        // The rows that moved stay selected.
        QCOMPARE(listView1()->selectedItems().size(), dragged.size());
    }

    void movedRowsAreSentInTheirNewOrder() {
        // Split because '0' is a hex digit and would run on into the escape.
        const QByteArray first(
            "\xFF"
            "0510.TBL");
        const std::filesystem::path directory = QFile::encodeName(x()).toStdString();
        std::filesystem::copy_file(test::fixturePath(test::kFirstOfTwoTimetable),
                                   directory / first.toStdString());
        QVERIFY(writeFile(y() + QStringLiteral("/B.TBL"),
                          QByteArray::fromStdString(test::fixtureText(test::kSecondOfTwoTimetable))));
        // Listed in the reverse of the image's order, then the first file is dragged to the top.
        QVERIFY(addFile(y(), QStringLiteral("B.TBL")));
        QVERIFY(addFile(x(), QFile::decodeName(first)));
        // Row 1, the first fixture, goes above row 0, putting the two in the image's order.
        QVERIFY(dragRows({1}, aboveRow(0)));
        const TransferList list = form_->transferList();
        QCOMPARE(list.size(), std::size_t{2});
        // The transfer list follows the new order as well.
        QCOMPARE(list[0].fileName, first.toStdString());

        link_.replies = {"4f4b", "4f4b"};
        QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sink_.shown.size(), std::size_t{1}, kTransferTimeoutMs);
        // The same two-file image as above proves that the files were sent in their new order.
        QCOMPARE(link_.bytesFrom(3), test::twoFileImage());
    }
};

}  // namespace tavenmori

// QTEST_MAIN creates the application and runs the test slots; the moc include builds the Q_OBJECT
// class defined in this file.
QTEST_MAIN(tavenmori::Form1Test)
#include "form1_qtest.moc"
