// The window as the person sizes it and finds it again: the lists take the room of a larger window, and the
// folder, the size and place and the transfer list come back in the next run. Drive1 lists the home folder.
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "testing/recording_message_sink.h"
#include "testing/scripted_device_link.h"
#include "testing/written_file.h"
#include "ui/browser/directory_list.h"
#include "ui/browser/drive_list.h"
#include "ui/browser/file_list.h"
#include "ui/form1.h"
#include "ui/transfer_list/list_checker.h"
#include "ui/transfer_list/transfer_list_view.h"
#include "ui/window_memory.h"

namespace tavenmori {
namespace {

// Bounds every wait below, so a test that goes wrong fails after five seconds instead of hanging.
constexpr int kTimeoutMs = 5000;
// Every timetable file the tests create gets these same bytes, so the files differ only in name
// and folder.
constexpr char kTimetable[] = "#Kita\r\n6:05 15 a28 45\r\n";

using test::writeFile;
// The using-declaration keeps the two-argument test::writeFile visible beside this one-argument
// overload, which always writes kTimetable; the result is marked nodiscard so a failed write
// reaches a QVERIFY.
[[nodiscard]] bool writeFile(const QString& path) {
    return writeFile(path, kTimetable);
}

// Integer halving rounds down: a rect at left 8 and width 137 gives 8 + 68 = 76.
int centreX(const QRect& rect) {
    return rect.left() + rect.width() / 2;
}

// Rects equal up to a pixel of rounding on each edge.
bool near(int a, int b) {
    // For example, near(76, 77) holds and near(76, 78) does not; centres and split widths may
    // differ by one pixel of rounding.
    return std::abs(a - b) <= 1;
}

using Rows = std::vector<std::pair<QByteArray, QString>>;

}  // namespace

class Form1WindowTest : public QObject {
    Q_OBJECT

  private:
    // X holds A.TBL, B.TBL and C.TBL; Y is a subfolder of X with A.TBL.
    QString x() const { return dir_->path() + u'/'; }
    // The trailing slash lets callers build file paths by plain concatenation, as in y() +
    // "A.TBL".
    QString y() const { return dir_->path() + QStringLiteral("/Y/"); }

    // Returns true only once the window is exposed and File1 has listed its first folder. It
    // returns false if either does not happen within kTimeoutMs.
    [[nodiscard]] bool openForm(std::unique_ptr<Form1>& form, const QString& start,
                                const RememberedWindow* recalled = nullptr) {
        form = std::make_unique<Form1>(link_, sink_, start);
        // The recall happens before show, so remembered rows, folder and geometry are in place
        // before the window first appears.
        if (recalled != nullptr) {
            form->recall(*recalled);
        }
        // The spy is connected before show so that a listing emitted during show is not missed.
        QSignalSpy listed(form->findChild<FileList*>(QStringLiteral("File1")), &FileList::directoryListed);
        form->show();
        return QTest::qWaitForWindowExposed(form.get()) &&
               QTest::qWaitFor([&] { return !listed.isEmpty(); }, kTimeoutMs);
    }

    // Geometry is relative to the form; a missing name aborts the whole run with qFatal instead of
    // returning an empty rect that would make later comparisons misleading.
    QRect placeOf(const char* name) const {
        const auto* control = form_->findChild<QWidget*>(QString::fromLatin1(name));
        if (control == nullptr) {
            qFatal("no control %s", name);
        }
        return control->geometry();
    }
    QTreeWidget* listView1(const Form1& form) const {
        return form.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    }

    // Names stay raw bytes, so a name that is not UTF-8 compares exactly. Folders are decoded with
    // QFile::decodeName, the same conversion the tests use to build paths.
    static Rows rowsOf(const Form1& form) {
        Rows rows;
        for (const TransferEntry& entry : form.transferList()) {
            rows.emplace_back(QByteArray::fromStdString(entry.fileName),
                              QFile::decodeName(QByteArray::fromStdString(entry.directory)));
        }
        return rows;
    }

    // Waits until every row of the form's list is marked.
    [[nodiscard]] bool checked(const Form1& form) const {
        // A row counts as checked once it has any icon; an empty list passes on the first poll.
        const QTreeWidget* list = listView1(form);
        return QTest::qWaitFor(
            [&] {
                for (int row = 0; row < list->topLevelItemCount(); ++row) {
                    if (list->topLevelItem(row)->icon(0).isNull()) {
                        return false;
                    }
                }
                return true;
            },
            kTimeoutMs);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    // The form keeps references to link_ and sink_; they are declared before form_, so form_ is
    // destroyed first.
    test::ScriptedDeviceLink link_;
    test::RecordingMessageSink sink_;
    std::unique_ptr<Form1> form_;

  private slots:
    void initTestCase() {
        // Whatever a test does, the user's own settings stay untouched.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("tavenmori"));
    }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Y lies inside X, so the tests can name two different files called A.TBL.
        QVERIFY(QDir(x()).mkdir(QStringLiteral("Y")));
        for (const QString& path : {x() + "A.TBL", x() + "B.TBL", x() + "C.TBL", y() + "A.TBL"}) {
            QVERIFY(writeFile(path));
        }
        QVERIFY(openForm(form_, x()));
    }
    void cleanup() {
        form_.reset();
        dir_.reset();
    }

    void listsTakeTheRoomOfALargerWindow_data() {
        QTest::addColumn<QSize>("extra");
        QTest::newRow("designed") << QSize(0, 0);
        QTest::newRow("a pixel more") << QSize(1, 1);
        QTest::newRow("wider") << QSize(217, 0);
        QTest::newRow("taller") << QSize(0, 140);
        QTest::newRow("both") << QSize(519, 333);
    }
    void listsTakeTheRoomOfALargerWindow() {
        QFETCH(QSize, extra);
        const char* const names[] = {"Command1", "Drive1", "Label1",    "Frame1",   "Dir1",
                                     "File1",    "Label2", "ListView1", "Command2", "Command3"};
        std::map<QString, QRect> designed;
        for (const char* name : names) {
            designed[QString::fromLatin1(name)] = placeOf(name);
        }
        const QSize designedSize = form_->size();
        // In the designed row nothing moves, while "a pixel more" exercises rounding when the
        // extra is split.
        form_->resize(designedSize + extra);
        // If the window manager or screen capped the size, the arithmetic below would compare
        // against the wrong extra, so the resize is checked first.
        QCOMPARE(form_->size(), designedSize + extra);

        const QRect dir1 = placeOf("Dir1");
        const QRect file1 = placeOf("File1");
        const QRect list = placeOf("ListView1");
        const int leftWider =
            (file1.right() - dir1.left()) - (designed["File1"].right() - designed["Dir1"].left());
        const int rightWider = list.width() - designed["ListView1"].width();
        // The whole extra width goes to the lists, shared as the designed widths share the window.
        QCOMPARE(leftWider + rightWider, extra.width());
        // Command2 spans both left lists, so its width against Command2 + ListView1 is the
        // designed split. At 96 dpi that is 281 / 434 = 0.647, so 100 extra pixels give 64.7, and
        // leftWider must be 65.
        const double designedShare = double(designed["Command2"].width()) /
                                     (designed["Command2"].width() + designed["ListView1"].width());
        QVERIFY(std::abs(leftWider - designedShare * extra.width()) <= 0.5);
        // Dir1 and File1 split the left share between them, so an odd share leaves them one pixel
        // apart, such as 32 and 33.
        QVERIFY(near(dir1.width(), file1.width()));
        for (const char* name : {"Dir1", "File1", "ListView1"}) {
            QCOMPARE(placeOf(name).height(), designed[QString::fromLatin1(name)].height() + extra.height());
            QCOMPARE(placeOf(name).top(), designed[QString::fromLatin1(name)].top());
        }
        // Dir1 stays anchored on the left and ListView1 keeps its right margin, so the growth
        // happens only inside the lists.
        QCOMPARE(dir1.left(), designed["Dir1"].left());
        QCOMPARE(file1.left() - dir1.right(), designed["File1"].left() - designed["Dir1"].right());
        QCOMPARE(form_->width() - list.right(), designedSize.width() - designed["ListView1"].right());

        const QRect drive1 = placeOf("Drive1");
        // Drive1 sits above Dir1 and follows its width, but keeps its place and height.
        QCOMPARE(drive1,
                 QRect(designed["Drive1"].topLeft(), QSize(dir1.width(), designed["Drive1"].height())));
        const QRect frame1 = placeOf("Frame1");
        // Frame1 keeps its distance from File1 and from ListView1, so it moves right by the whole
        // left share.
        QCOMPARE(frame1.left() - file1.right(), designed["Frame1"].left() - designed["File1"].right());
        QCOMPARE(list.left() - frame1.left(), designed["ListView1"].left() - designed["Frame1"].left());
        QCOMPARE(frame1.height(), designed["Frame1"].height() + extra.height());

        const QRect command2 = placeOf("Command2");
        // Command2 stretches under both left lists and moves down by the extra height.
        QCOMPARE(command2, QRect(QPoint(dir1.left(), designed["Command2"].top() + extra.height()),
                                 QPoint(file1.right(), designed["Command2"].bottom() + extra.height())));
        const QRect command3 = placeOf("Command3");
        QCOMPARE(command3, QRect(QPoint(list.left(), designed["Command3"].top() + extra.height()),
                                 QPoint(list.right(), designed["Command3"].bottom() + extra.height())));
        const QRect command1 = placeOf("Command1");
        // Command1 keeps its size and stays at the same offset from the centre of the span from
        // Dir1 to ListView1.
        QCOMPARE(command1.size(), designed["Command1"].size());
        QCOMPARE(command1.top(), designed["Command1"].top() + extra.height());
        QVERIFY(
            near(centreX(command1) - centreX(QRect(QPoint(dir1.left(), 0), QPoint(list.right(), 0))),
                 centreX(designed["Command1"]) - centreX(QRect(QPoint(designed["Dir1"].left(), 0),
                                                               QPoint(designed["ListView1"].right(), 0)))));

        // The labels stay over the middle of their lists, and keep their size and height.
        const QRect label1 = placeOf("Label1");
        const QRect label2 = placeOf("Label2");
        QCOMPARE(label1.size(), designed["Label1"].size());
        QCOMPARE(label2.size(), designed["Label2"].size());
        QCOMPARE(label1.top(), designed["Label1"].top());
        QVERIFY(near(centreX(label1) - centreX(QRect(QPoint(dir1.left(), 0), QPoint(file1.right(), 0))),
                     centreX(designed["Label1"]) - centreX(QRect(QPoint(designed["Dir1"].left(), 0),
                                                                 QPoint(designed["File1"].right(), 0)))));
        QVERIFY(near(centreX(label2) - centreX(list),
                     centreX(designed["Label2"]) - centreX(designed["ListView1"])));

        // The meter fills the gap under ListView1, as wide as it.
        const QRect meter = form_->findChild<QProgressBar*>(QStringLiteral("CapacityMeter"))->geometry();
        // The meter lines up with ListView1 and lies strictly between ListView1's bottom and
        // Command3's top.
        QCOMPARE(meter.left(), list.left());
        QCOMPARE(meter.width(), list.width());
        QVERIFY(meter.top() > list.bottom());
        QVERIFY(meter.bottom() < command3.top());

        // Back at the designed size, every control is where it was drawn.
        form_->resize(designedSize);
        // Shrinking back must restore every designed rect exactly; any rounding that accumulated
        // while growing would show up here.
        for (const char* name : names) {
            QCOMPARE(placeOf(name), designed[QString::fromLatin1(name)]);
        }
    }

    // At 96 dots per inch, 15 twips to the pixel: the designed window is 481 × 328 and its lists share
    // 281 : 153 of the width.
    void grownPlacesInPixels() {
        if (form_->logicalDpiX() != 96 || form_->logicalDpiY() != 96) {
            // The expected rects below are exact pixels at 96 dpi, so other logical densities skip
            // this test.
            QSKIP("the pixels are those of 96 dots per inch");
        }
        form_->resize(481 + 100, 328 + 60);
        // 100 × 281 / 434 = 64.7: 65 to the left lists, 32 of them to Dir1; 35 to ListView1.
        QCOMPARE(placeOf("Dir1"), QRect(8, 60, 137 + 32, 186 + 60));
        // File1 moves right by Dir1's 32 and takes the other 33 of the left share of 65.
        QCOMPARE(placeOf("File1"), QRect(152 + 32, 32, 137 + 33, 214 + 60));
        QCOMPARE(placeOf("Drive1"), QRect(8, 32, 137 + 32, 21));
        // Frame1 is a one-pixel separator, so it moves by the whole left share.
        QCOMPARE(placeOf("Frame1"), QRect(304 + 65, 0, 1, 273 + 60));
        // ListView1 gets the remaining 100 − 65 = 35 pixels.
        QCOMPARE(placeOf("ListView1"), QRect(320 + 65, 32, 153 + 35, 214 + 60));
        QCOMPARE(placeOf("Command2"), QRect(8, 256 + 60, 281 + 65, 25));
        QCOMPARE(placeOf("Command3"), QRect(320 + 65, 256 + 60, 153 + 35, 25));
        // Command1 stays centred on a span that grew by 100, so it moves right by 50.
        QCOMPARE(placeOf("Command1"), QRect(64 + 50, 288 + 60, 353, 33));
        // Label1 moves by 32, half of the left share of 65 rounded down. Label2 moves by
        // ListView1's shift of 65 plus half of 35, which is 17.
        QCOMPARE(placeOf("Label1"), QRect(72 + 32, 8, 145, 17));
        QCOMPARE(placeOf("Label2"), QRect(336 + 65 + 17, 8, 121, 17));
    }

    // The widths are added to the minimum size, which is the designed size; only the two wider
    // rows give the folder column room.
    void folderColumnShowsWhenTheListHasRoom_data() {
        QTest::addColumn<int>("wider");
        QTest::addColumn<bool>("shown");
        QTest::newRow("designed") << 0 << false;
        QTest::newRow("a little wider") << 200 << false;
        QTest::newRow("room for a folder") << 600 << true;
        QTest::newRow("much wider") << 1400 << true;
    }
    void folderColumnShowsWhenTheListHasRoom() {
        QFETCH(int, wider);
        QFETCH(bool, shown);
        const QTreeWidget* list = listView1(*form_);
        const int designedWidth = list->width();
        form_->resize(form_->minimumSize() + QSize(wider, 0));
        QCOMPARE(list->isColumnHidden(1), !shown);
        if (!shown) {
            // With the folder hidden, the name column takes 97% of the list. For a 153-pixel list
            // that is qRound(148.41) = 148.
            QCOMPARE(list->columnWidth(0), qRound(0.97 * list->width()));
            return;
        }
        QCOMPARE(list->header()->sectionSize(0) + list->header()->sectionSize(1),
                 qRound(0.97 * list->width()));
        // A folder of about twenty characters, and no less room for the name than at the designed size.
        QVERIFY(list->columnWidth(1) >= form_->logicalDpiX() * 5 / 3);
        QVERIFY(list->columnWidth(0) >= qRound(0.97 * designedWidth));
    }

    // Rows, folder, size and place kept by one run and recalled by the next through the settings file.
    void theNextRunOpensAsThisOneWasLeft() {
        // The second run starts in "elsewhere", so File1 can only end up in Y if the folder comes
        // from the settings.
        QVERIFY(QDir(x()).mkdir(QStringLiteral("elsewhere")));
        // The rows keep the order given, which puts C.TBL last as row 3 for the check after the
        // reopen.
        form_->addFiles({x() + "B.TBL", y() + "A.TBL", x() + "A.TBL", x() + "C.TBL"});
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*form_).size(), std::size_t(4), kTimeoutMs);
        form_->findChild<DirectoryList*>(QStringLiteral("Dir1"))->setLocation(QStringLiteral("/"), y());
        QTRY_COMPARE_WITH_TIMEOUT(form_->findChild<FileList*>(QStringLiteral("File1"))->directory(),
                                  QDir(y()).absolutePath(), kTimeoutMs);
        form_->resize(form_->size() + QSize(123, 45));
        const QSize size = form_->size();
        const Rows rows = rowsOf(*form_);

        const QString settingsPath = dir_->filePath(QStringLiteral("settings.conf"));
        {
            QSettings settings(settingsPath, QSettings::IniFormat);
            keepWindow(settings, form_->remembered());
        }
        // The first form is destroyed before C.TBL is removed, so the second run alone sees that
        // file missing.
        form_.reset();
        QVERIFY(QFile::remove(x() + "C.TBL"));

        QSettings settings(settingsPath, QSettings::IniFormat);
        const RememberedWindow recalled = recallWindow(settings);
        QCOMPARE(recalled.rows, rows);
        QVERIFY(openForm(form_, x() + "elsewhere", &recalled));
        QCOMPARE(form_->findChild<FileList*>(QStringLiteral("File1"))->directory(), QDir(y()).absolutePath());
        QCOMPARE(form_->size(), size);
        QCOMPARE(rowsOf(*form_), rows);

        // Checked again: the file gone since shows the error mark and why.
        QVERIFY(checked(*form_));
        const QTreeWidgetItem* gone = listView1(*form_)->topLevelItem(3);
        const QIcon error =
            form_->style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, listView1(*form_));
        // QIcon has no equality, so both icons are compared as 16-pixel images.
        QCOMPARE(gone->icon(0).pixmap(16).toImage(), error.pixmap(16).toImage());
        QVERIFY2(gone->toolTip(0).contains(QStringLiteral("ファイルが見つかりません")),
                 qPrintable(gone->toolTip(0)));
        // Row 0 is B.TBL, which still exists, so it must not carry the error icon.
        QVERIFY(listView1(*form_)->topLevelItem(0)->icon(0).pixmap(16).toImage() !=
                error.pixmap(16).toImage());
    }

    // Rows come back as they were kept, without the drop check (which would refuse the file gone) and
    // without duplicates; the files given to the program come after them, those refused named.
    void recalledRowsComeFirstAndFilesGivenFollow() {
        form_.reset();
        RememberedWindow recalled;
        // The list repeats B.TBL in X and names a file that does not exist.
        recalled.rows = {{"B.TBL", x()}, {"GONE.TBL", x()}, {"B.TBL", x()}, {"A.TBL", y()}};
        QVERIFY(openForm(form_, x(), &recalled));
        // The later duplicate is dropped and the first one kept, and GONE.TBL stays because
        // recalled rows are not checked on the way in.
        const Rows remembered = {{"B.TBL", x()}, {"GONE.TBL", x()}, {"A.TBL", y()}};
        QCOMPARE(rowsOf(*form_), remembered);

        QVERIFY(writeFile(x() + "notes.txt"));
        // addFiles goes through the same path as a drop, so filesDropped marks the moment the new
        // files have been handled.
        QSignalSpy dropped(form_->findChild<TransferListView*>(QStringLiteral("ListView1")),
                           &TransferListView::filesDropped);
        form_->addFiles({x() + "A.TBL", x() + "B.TBL", x() + "notes.txt"});
        QVERIFY(QTest::qWaitFor([&] { return !dropped.isEmpty(); }, kTimeoutMs));
        Rows expected = remembered;
        expected.emplace_back("A.TBL", x());
        QCOMPARE(rowsOf(*form_), expected);
        QVERIFY(QToolTip::isVisible());
        // The refusals are named in the order the files were given, one per line.
        QCOMPARE(QToolTip::text(),
                 QStringLiteral("notes.txt: *.TBL ではありません\nB.TBL: すでに一覧にあります"));
    }

    void rememberedFolderGoneOpensAtTheStartDirectory() {
        form_.reset();
        RememberedWindow recalled;
        recalled.folder = x() + "gone";
        QVERIFY(openForm(form_, y(), &recalled));
        QCOMPARE(form_->findChild<FileList*>(QStringLiteral("File1"))->directory(), QDir(y()).absolutePath());
        // The form reports the folder it actually opened, so the next save records Y and not the
        // missing folder.
        QCOMPARE(form_->remembered().folder, QDir(y()).absolutePath());
    }

    // A size kept on a larger screen is fitted to this one, and one below the designed size grows to it.
    void recalledSizeFitsTheScreenAndTheDesign_data() {
        QTest::addColumn<QSize>("kept");
        QTest::addColumn<bool>("screenSized");
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        // Twice the available size is larger than any screen, so the recalled size must be cut
        // down to the available area.
        QTest::newRow("larger than the screen") << screen * 2 << true;
        QTest::newRow("smaller than designed") << QSize(100, 80) << false;
    }
    void recalledSizeFitsTheScreenAndTheDesign() {
        QFETCH(QSize, kept);
        QFETCH(bool, screenSized);
        const QSize expected =
            screenSized ? QGuiApplication::primaryScreen()->availableGeometry().size() : form_->minimumSize();
        // This widget is never shown; it only produces a saveGeometry blob that holds the kept
        // size.
        QWidget other;
        other.setGeometry(QRect(QPoint(10, 10), kept));
        RememberedWindow recalled;
        recalled.geometry = other.saveGeometry();
        form_.reset();
        QVERIFY(openForm(form_, x(), &recalled));
        QCOMPARE(form_->size(), expected);
    }

    // Name bytes that are not UTF-8 and a Japanese folder survive the file byte for byte; rows without a
    // name or folder (a file edited by hand) are skipped.
    void settingsKeepRowsExactly() {
        const QString settingsPath = dir_->filePath(QStringLiteral("settings.conf"));
        RememberedWindow kept;
        kept.folder = QStringLiteral("/srv/時刻表");
        // The geometry blob holds arbitrary bytes, including 0xff, and must come back unchanged.
        kept.geometry = QByteArray("\x01\xff geometry", 12);
        kept.rows = {{QByteArray("\x93\x8c\x8b\x9e.TBL"), QStringLiteral("/srv/時刻表/")},
                     {"A.TBL", "/tmp/"}};
        {
            QSettings settings(settingsPath, QSettings::IniFormat);
            keepWindow(settings, kept);
            // Writing only a name at index 2 makes the array three entries long, with a third row
            // that lacks a folder; recallWindow must skip it.
            settings.beginWriteArray(QStringLiteral("rows"));
            settings.setArrayIndex(2);
            settings.setValue(QStringLiteral("name"), QByteArray("X.TBL"));
            settings.endArray();
        }
        QSettings settings(settingsPath, QSettings::IniFormat);
        const RememberedWindow recalled = recallWindow(settings);
        QCOMPARE(recalled.folder, kept.folder);
        QCOMPARE(recalled.geometry, kept.geometry);
        QCOMPARE(recalled.rows, kept.rows);
    }

    void userSettingsAreInThePlatformsPlace() {
        QCOMPARE(userWindowSettings()->fileName(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/tavenmori/tavenmori.conf"));
    }

    // Drive1 starts with the home folder; choosing it shows the home folder in Dir1 and File1.
    void drive1ListsTheHomeFolder() {
        const QByteArray home = qgetenv("HOME");
        // HOME is changed only while the form is built and is restored right after, so Drive1's
        // home entry points at Y without affecting later tests.
        qputenv("HOME", QFile::encodeName(QDir(y()).absolutePath()));
        form_.reset();
        QVERIFY(openForm(form_, x()));
        qputenv("HOME", home);
        auto* drive1 = form_->findChild<DriveList*>(QStringLiteral("Drive1"));
        QCOMPARE(drive1->itemText(0), QStringLiteral("ホーム"));
        QCOMPARE(drive1->itemData(0).toString(), QDir(y()).absolutePath());
        QCOMPARE(drive1->itemData(0, Qt::ToolTipRole).toString(), QDir(y()).absolutePath());
        QVERIFY(drive1->count() > 1);
        // The form opened at X, the parent of Y, which is outside the home folder, so the home
        // entry is not selected.
        QVERIFY(drive1->currentIndex() != 0);

        QSignalSpy listed(form_->findChild<FileList*>(QStringLiteral("File1")), &FileList::directoryListed);
        drive1->setCurrentIndex(0);
        QVERIFY(QTest::qWaitFor([&] { return !listed.isEmpty(); }, kTimeoutMs));
        QCOMPARE(form_->findChild<FileList*>(QStringLiteral("File1"))->directory(), QDir(y()).absolutePath());
        QCOMPARE(form_->findChild<DirectoryList*>(QStringLiteral("Dir1"))->path(), QDir(y()).absolutePath());
        // A folder in the home folder is on that drive.
        QVERIFY(drive1->chooseDriveOf(y() + QStringLiteral("sub")));
        QCOMPARE(drive1->currentIndex(), 0);
    }
};

}  // namespace tavenmori

QTEST_MAIN(tavenmori::Form1WindowTest)
#include "form1_window_qtest.moc"
