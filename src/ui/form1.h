#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "transfer/transfer_command.h"
#include "transfer/transfer_list.h"
#include "ui/transfer_list/transfer_list_view.h"
#include "ui/window_memory.h"
#include "upload/device_link.h"

class QAction;
class QCloseEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QPoint;
class QPushButton;
class QResizeEvent;
class QTreeWidgetItem;

namespace tavenmori {

class BackgroundTransfer;
class DirectoryList;
class DriveList;
class FileList;
class ListChecker;
class TransferListView;
class TransferProgressDialog;

// The main window: drives, directories and timetable files on the left, the transfer list on the right,
// and the buttons that add to it, remove from it and send it. A transfer runs on a worker thread while a
// progress dialog shows how far it has got; the window keeps repainting, but its controls take no input
// until the transfer has ended.
class Form1 : public QWidget {
    Q_OBJECT
  public:
    // The lists open at `startDirectory`, the process's current directory unless a test gives another.
    Form1(DeviceLink& link, MessageSink& messages, const QString& startDirectory = QDir::currentPath(),
          QWidget* parent = nullptr);
    // ListView1 outlives rows_, which it no longer updates.
    ~Form1() override;

    // Adds the timetable files among `paths` (relative ones from the current directory) to the transfer
    // list, as if dropped onto it: checked off the window's thread, and the others named in a note.
    void addFiles(const QStringList& paths);

    // The rows of ListView1 in display order.
    TransferList transferList() const;

    // What a later run opens with: the folder of File1, the window's size and place, and the rows.
    RememberedWindow remembered() const;
    // Opens as an earlier run was left: at its folder (at the start directory when it is gone), with its
    // size and place (fitted to the screen) and its rows, added as they were and checked again. Called
    // before the window is shown.
    void recall(const RememberedWindow& window);

  protected:
    // During a transfer a close request stops it, as 「中止」 does, and the window closes once it has ended.
    void closeEvent(QCloseEvent* event) override;
    // Dir1, File1 and ListView1 take the room of a window larger than designed.
    void resizeEvent(QResizeEvent* event) override;
    // Delete in ListView1 removes its selected rows, Space there previews the current row, Enter in File1
    // adds its selected files, and Enter on a button presses it.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Each row's file name bytes and directory text, sharing the rows' data: cheap to take on the window's
    // thread (a copy shares the list until one of them changes), and turned into a transfer list on any
    // thread. Taking out or putting in a row moves the rows after it as one block of memory.
    using ListedRow = std::pair<QByteArray, QString>;
    using ListedRows = QList<ListedRow>;
    static TransferList transferListOf(const ListedRows& rows);
    // The row's entry, taken without a walk over the other rows.
    TransferEntry entryOf(QTreeWidgetItem* item) const;
    // Keeps rows_ in step with ListView1's rows.
    void followRows();
    ListedRows rowsFrom(int first, int last) const;

    void createControls();
    void placeControls();
    // Places the controls in the window's client area as it is now.
    void fitControls();
    void recallGeometry(const QByteArray& saved);
    void setFonts();
    void nameControls();
    void orderTabs();
    void connectEvents();

    void driveChanged();
    void locationRefused(const QString& path);
    void returnToShownFiles();
    void addSelectedFiles();
    // Appends a row for each file that is not listed yet, in order; the files that were listed already.
    // Many rows go in over several turns of the event loop: see insertSomeRows.
    QList<QByteArray> addFiles(const QString& directory, const QList<QByteArray>& fileNames);
    // The same for files of several directories, each directory's files together.
    QList<QByteArray> addFiles(const QList<DroppedFile>& files);
    // Notes `file` as listed; false when it was already.
    bool markListed(const ListedRow& file);
    // Inserts the next of the rows waiting, and plans the rest for the next turn of the event loop; once
    // none waits, a transfer pressed meanwhile starts.
    void insertSomeRows();
    void addDropped(const QList<DroppedFile>& files, QList<RefusedDrop> refused, const QPoint& at);
    void removeSelectedRows();
    // Keeps the rows about to be removed (their numbers in ascending order) for undoRemoval.
    void rememberRemoval(const QList<int>& rows);
    // Puts the rows of the latest removal back at their places, but for those listed again since.
    void undoRemoval();
    // 上へ, 下へ, 削除 and 編集 for the selected rows and `item`, the row the menu is on, if any, and
    // 元に戻す when a removal can be undone.
    void addRowEditing(QMenu* menu, QTreeWidgetItem* item);
    // Opens a row's file in the desktop's editor; the list check sees it when it is saved.
    void editFile(const TransferEntry& entry, const QString& name);
    void transfer();
    void showRowMenu(const QPoint& at);
    void preview(const TransferEntry& row);
    void stopTransfer();
    void transferEnded(const TransferReport& report);
    // The controls that take input, which a transfer keeps from it.
    void setControlsTakeInput(bool take);
    // Command1 is on while there is a list to send and no transfer runs; its tooltip says why it is off.
    void command1FollowsList();

    // What a key pressed in `control` does, if anything.
    std::function<void()> keyAction(QObject* control, const QKeyEvent& key);

    // The rows' files by name and directory text, which the rows hold too: a look-up per added file costs
    // no walk over the rows.
    QSet<ListedRow> listed_;
    // ListView1's rows in display order, kept as they are inserted and removed: a check or a transfer takes
    // them without a walk over 10,000 items.
    ListedRows rows_;
    // Rows added but not yet in ListView1 (their files are in listed_ already), in order.
    std::vector<ListedRow> rowsToInsert_;
    std::size_t nextRowToInsert_ = 0;
    // 「Quorvelへ転送」 was pressed while rows were waiting: it sends the whole list once they are in.
    bool transferWhenWhole_ = false;
    // Drops whose check ended during a transfer, added once it has ended.
    struct HeldDrop {
        QList<DroppedFile> files;
        QList<RefusedDrop> refused;
        QPoint at;
    };
    QList<HeldDrop> heldDrops_;
    // The latest removals, newest last, for Ctrl+Z.
    struct Removal {
        QList<int> rows;
        ListedRows files;
    };
    std::deque<Removal> removals_;
    QAction* undoRemoval_ = nullptr;

    // The directory the lists open at, and the one they open at when it cannot be read (a remembered folder
    // gone since).
    QString startDirectory_;
    QString fallbackDirectory_;

    MessageSink& messages_;
    BackgroundTransfer* transfer_ = nullptr;
    TransferProgressDialog* progressDialog_ = nullptr;
    bool closeWhenTransferred_ = false;
    QPointer<QWidget> focusBeforeTransfer_;

    QPushButton* command1_ = nullptr;
    DriveList* drive1_ = nullptr;
    QLabel* label1_ = nullptr;
    QFrame* frame1_ = nullptr;
    DirectoryList* dir1_ = nullptr;
    FileList* file1_ = nullptr;
    QLabel* label2_ = nullptr;
    TransferListView* listView1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command3_ = nullptr;
    ListChecker* listChecker_ = nullptr;
};

}  // namespace tavenmori
