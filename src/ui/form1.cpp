/*
 * Lets the user pick timetable files through drive, directory and file lists, gathers them with
 * their directories into a transfer list, and sends that list with a background transfer. The add
 * button, Enter or a double-click in the file list, drops and a recalled window state all end in
 * addFiles(directory, names), which skips files already in listed_ and feeds new rows to the tree
 * in batches through insertSomeRows. rows_ mirrors the tree's top-level rows by following the
 * model's signals, so removals, undo, previews and the transfer read file names as bytes from
 * rows_ rather than from item text. While a transfer runs, the controls are disabled, drops wait
 * in heldDrops_, undo does nothing, and a close request stops the transfer and closes once it has
 * ended.
 */
#include "ui/form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "ui/browser/directory_list.h"
#include "ui/browser/directory_text.h"
#include "ui/browser/drive_list.h"
#include "ui/browser/file_list.h"
#include "ui/browser/readable_directory.h"
#include "ui/form1_layout.h"
#include "ui/gtfs/gtfs_import_dialog.h"
#include "ui/preview/timetable_preview.h"
#include "ui/shared/banded_scroll_bar_style.h"
#include "ui/shared/decoded_name.h"
#include "ui/shared/japanese_font.h"
#include "ui/transfer/background_transfer.h"
#include "ui/transfer/transfer_progress_dialog.h"
#include "ui/transfer_list/list_checker.h"
#include "ui/transfer_list/shared_name_delegate.h"
#include "ui/transfer_list/transfer_list_view.h"

namespace tavenmori {

namespace {

constexpr int kFileNameColumn = 0;
constexpr int kDirectoryColumn = 1;
// A row's file name as the directory holds it: the shown text of a name that is not UTF-8 names no file.
constexpr int kFileNameBytesRole = Qt::UserRole;
// The removals Ctrl+Z can undo, newest first.
constexpr std::size_t kUndoableRemovals = 20;

// Rows added at once go into the list this many a turn of the event loop: the views lay out every row
// after each insertion, which at 10,000 rows takes most of a frame by itself.
constexpr std::size_t kRowsInsertedPerTurn = 1000;

constexpr double kLabelPointSize = 11.25;
constexpr double kListPointSize = 9.75;

// Gives the path in the system's file name encoding, the form the transfer entries hold.
std::string encodedPath(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// The row shows the decoded name but keeps the original bytes under kFileNameBytesRole in column
// 0, which rowsFrom reads back; the directory is kept only as text.
QTreeWidgetItem* newRow(const QByteArray& fileName, const QString& directory) {
    auto* row = new QTreeWidgetItem({QFile::decodeName(fileName), directory});
    row->setData(kFileNameColumn, kFileNameBytesRole, fileName);
    // Rows are dropped between rows, never into one.
    row->setFlags(row->flags() & ~Qt::ItemIsDropEnabled);
    return row;
}
// A folder cut short keeps its end, which tells folders of one parent apart.
class FolderDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideLeft;
    }
};

// Return or the keypad's Enter, without Shift, Ctrl or Alt.
bool isEnter(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

// Order matters: each later step uses the controls that createControls makes, and nameControls
// reads the label and button texts set there.
Form1::Form1(DeviceLink& link, MessageSink& messages, const QString& startDirectory, QWidget* parent)
    : QWidget(parent),
      startDirectory_(startDirectory),
      messages_(messages),
      transfer_(new BackgroundTransfer(link, this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    // Sizable, but without a maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    createControls();
    placeControls();
    setFonts();
    nameControls();
    orderTabs();
    connectEvents();
    // The outer function runs on this thread and copies rows_; the inner one builds the paths from
    // that copy, so it never reads rows_ as it may be by then.
    listChecker_ = new ListChecker(listView1_, command3_, [this] {
        return [rows = rows_] {
            std::vector<std::string> paths;
            paths.reserve(rows.size());
            for (const TransferEntry& entry : transferListOf(rows)) {
                paths.push_back(entry.path());
            }
            return paths;
        };
    });

    // The lists fill off the window's thread: the drives, then the start directory on its drive.
    connect(
        drive1_, &DriveList::volumesListed, this,
        [this] {
            // The start directory picks its drive before Dir1 is sent there; the single-shot
            // connection keeps a later relisting from jumping back to it.
            drive1_->chooseDriveOf(startDirectory_);
            dir1_->setLocation(drive1_->rootPath(), startDirectory_);
        },
        Qt::SingleShotConnection);
    // Called after the connection is made, so the volumesListed signal it leads to cannot be
    // missed.
    drive1_->listMountedVolumes();

    // Sets Command1's state for the still empty list before the focus choice below reads it.
    command1FollowsList();
    // Off with nothing to send, Command1 leaves the focus to the next control in tab order.
    (command1_->isEnabled() ? command1_ : command1_->nextInFocusChain())->setFocus();
}

Form1::~Form1() {
    // The tree is destroyed later, with the window's children, and its model's row signals would
    // otherwise reach handlers whose rows_ and listed_ are already gone.
    listView1_->model()->disconnect(this);
}

void Form1::createControls() {
    command1_ = new QPushButton(QStringLiteral("Quorvelへ転送"), this);
    drive1_ = new DriveList(this);
    label1_ = new QLabel(QStringLiteral("時刻表ファイルの選択"), this);
    frame1_ = new QFrame(this);
    dir1_ = new DirectoryList(this);
    file1_ = new FileList(this);
    label2_ = new QLabel(QStringLiteral("転送される時刻表"), this);
    listView1_ = new TransferListView(this);
    command2_ = new QPushButton(QStringLiteral("追加する"), this);
    command3_ = new QPushButton(QStringLiteral("一覧から削除する"), this);
    progressDialog_ = new TransferProgressDialog(this);

    command1_->setObjectName(QStringLiteral("Command1"));
    drive1_->setObjectName(QStringLiteral("Drive1"));
    label1_->setObjectName(QStringLiteral("Label1"));
    frame1_->setObjectName(QStringLiteral("Frame1"));
    dir1_->setObjectName(QStringLiteral("Dir1"));
    file1_->setObjectName(QStringLiteral("File1"));
    label2_->setObjectName(QStringLiteral("Label2"));
    listView1_->setObjectName(QStringLiteral("ListView1"));
    command2_->setObjectName(QStringLiteral("Command2"));
    command3_->setObjectName(QStringLiteral("Command3"));

    // With no default button, Enter reaches the event filter instead of clicking a button, and
    // keyAction then clicks the focused one.
    for (QPushButton* button : {command1_, command2_, command3_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    frame1_->setFrameShape(QFrame::VLine);
    frame1_->setFrameShadow(QFrame::Plain);
    frame1_->setForegroundRole(QPalette::Dark);

    listView1_->setColumnCount(2);
    listView1_->setHeaderLabels({QStringLiteral("ファイル名"), QStringLiteral("ディレクトリ")});
    listView1_->setRootIsDecorated(false);
    listView1_->setItemsExpandable(false);
    listView1_->setUniformRowHeights(true);
    listView1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // An edited name would make the transfer read another file.
    listView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView1_->setForegroundRole(QPalette::Text);
    listView1_->viewport()->setBackgroundRole(QPalette::Base);
    listView1_->header()->setStretchLastSection(false);
    listView1_->header()->setSectionsMovable(false);
    listView1_->setItemDelegateForColumn(kFileNameColumn,
                                         new SharedNameDelegate(kDirectoryColumn, listView1_));
    listView1_->setItemDelegateForColumn(kDirectoryColumn, new FolderDelegate(listView1_));

    // The lists' tall scroll bars are drawn on the window's thread alone, never waiting for Qt's pool.
    auto* scrollBarStyle = new BandedScrollBarStyle(QApplication::style()->name());
    // Parented to the window so that it lives as long as the scroll bars that use it, as setStyle
    // does not take ownership.
    scrollBarStyle->setParent(this);
    for (QAbstractScrollArea* list : std::initializer_list<QAbstractScrollArea*>{dir1_, file1_, listView1_}) {
        list->verticalScrollBar()->setStyle(scrollBarStyle);
    }
}

void Form1::placeControls() {
    // Computed from the logical DPI, so the designed layout scales with the screen's resolution.
    const QSize designed = designedClientSize(logicalDpiX(), logicalDpiY());
    resize(designed);
    // The designed places are the smallest: a smaller window would cut the controls off.
    setMinimumSize(designed);
    fitControls();
}

void Form1::fitControls() {
    // Every place is computed afresh from the window's current size; this runs once at
    // construction and again on each resize.
    const Form1Places places = placesIn(size(), logicalDpiX(), logicalDpiY());
    command1_->setGeometry(places.command1);
    drive1_->setGeometry(places.drive1);
    label1_->setGeometry(places.label1);
    frame1_->setGeometry(places.frame1);
    dir1_->setGeometry(places.dir1);
    file1_->setGeometry(places.file1);
    label2_->setGeometry(places.label2);
    listView1_->setGeometry(places.listView1);
    command2_->setGeometry(places.command2);
    command3_->setGeometry(places.command3);

    const TransferListColumns columns = transferListColumns(places.listView1.width(), logicalDpiX());
    listView1_->setColumnWidth(kFileNameColumn, columns.fileName);
    listView1_->setColumnWidth(kDirectoryColumn, columns.folder);
    // A folder width of zero hides the directory column outright rather than leaving an empty
    // section.
    listView1_->setColumnHidden(kDirectoryColumn, columns.folder == 0);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitControls();
}

void Form1::setFonts() {
    const QFont labelFont = japaneseFont(kLabelPointSize);
    const QFont listFont = japaneseFont(kListPointSize);
    label1_->setFont(labelFont);
    label2_->setFont(labelFont);
    drive1_->setFont(listFont);
    dir1_->setFont(listFont);
    file1_->setFont(listFont);
    listView1_->setFont(listFont);
}

void Form1::nameControls() {
    drive1_->setAccessibleName(QStringLiteral("ドライブ"));
    dir1_->setAccessibleName(QStringLiteral("フォルダー"));
    file1_->setAccessibleName(QStringLiteral("時刻表ファイル"));
    listView1_->setAccessibleName(label2_->text());
    frame1_->setAccessibleName(QStringLiteral("区切り線"));
    for (QLabel* label : {label1_, label2_}) {
        label->setAccessibleName(label->text());
    }
    for (QPushButton* button : {command1_, command2_, command3_}) {
        button->setAccessibleName(button->text());
    }
}

void Form1::orderTabs() {
    // Each pair links one control to the next, so Tab runs in this array's order, from Command1 to
    // Command3.
    QWidget* const order[] = {command1_, drive1_, dir1_, file1_, listView1_, command2_, command3_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
}

void Form1::connectEvents() {
    // Connected before anything can add rows, so rows_ sees every insertion from the start.
    followRows();
    connect(drive1_, &QComboBox::currentIndexChanged, this, &Form1::driveChanged);
    // Each listing in Dir1 relists File1, including a listing of the same directory again.
    connect(dir1_, &DirectoryList::pathChanged, file1_, &FileList::setDirectory);
    connect(dir1_, &DirectoryList::locationRefused, this, &Form1::locationRefused);
    connect(file1_, &FileList::directoryRefused, this, &Form1::returnToShownFiles);
    connect(command2_, &QPushButton::clicked, this, &Form1::addSelectedFiles);
    connect(file1_, &QListWidget::itemDoubleClicked, this, &Form1::addSelectedFiles);
    connect(command3_, &QPushButton::clicked, this, &Form1::removeSelectedRows);
    connect(listView1_, &QTreeWidget::itemDoubleClicked, this, &Form1::removeSelectedRows);
    connect(listView1_, &TransferListView::filesDropped, this, &Form1::addDropped);
    connect(command1_, &QPushButton::clicked, this, &Form1::transfer);
    listView1_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listView1_, &QWidget::customContextMenuRequested, this, &Form1::showRowMenu);
    connect(transfer_, &BackgroundTransfer::progressed, progressDialog_,
            &TransferProgressDialog::showProgress);
    connect(transfer_, &BackgroundTransfer::finished, this, &Form1::transferEnded);
    connect(progressDialog_, &TransferProgressDialog::stopRequested, this, &Form1::stopTransfer);
    // The shortcut reaches the whole window, so Ctrl+Z works from any control; the action stays
    // off until rememberRemoval stores a removal.
    undoRemoval_ = new QAction(QStringLiteral("元に戻す"), this);
    undoRemoval_->setShortcut(QKeySequence::Undo);
    undoRemoval_->setShortcutContext(Qt::WindowShortcut);
    undoRemoval_->setEnabled(false);
    addAction(undoRemoval_);
    connect(undoRemoval_, &QAction::triggered, this, &Form1::undoRemoval);
    // Key presses on these controls pass through eventFilter first, where keyAction decides what
    // they do.
    QWidget* const keyed[] = {file1_, listView1_, command1_, command2_, command3_};
    for (QWidget* control : keyed) {
        control->installEventFilter(this);
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (const std::function<void()> action = keyAction(watched, key)) {
            // A held key acts once: its repeats would go on removing, adding or sending.
            if (!key.isAutoRepeat()) {
                action();
            }
            // Consumed even as a repeat, so the control does not act on the key either; keys
            // without an action go on to the base filter.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::function<void()> Form1::keyAction(QObject* control, const QKeyEvent& key) {
    // Delete removes the selected rows, as the remove button does.
    if (control == listView1_ && key.matches(QKeySequence::Delete)) {
        return [this] { removeSelectedRows(); };
    }
    // Ctrl+Up or Ctrl+Down, keypad keys included, moves the selection by one row: Up gives a step
    // of -1, Down a step of +1.
    if (control == listView1_ && (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down) &&
        (key.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        return [this, step = key.key() == Qt::Key_Up ? -1 : 1] { listView1_->moveSelectedRows(step); };
    }
    // Space previews only with no modifier and a current item; otherwise it is no Enter, so it
    // falls through and the tree handles it.
    if (control == listView1_ && key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier &&
        listView1_->currentItem() != nullptr) {
        return [this] { preview(entryOf(listView1_->currentItem())); };
    }
    if (!isEnter(key)) {
        return {};
    }
    // Enter in File1 adds the selected files instead of activating the item.
    if (control == file1_) {
        return [this] { addSelectedFiles(); };
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        // Pressed as Space presses it, while no button is the window's default button.
        return [button] { button->click(); };
    }
    // Enter on the transfer list has no action here and goes on to the tree.
    return {};
}

// A new drive opens at its root, which serves as both the drive and the path.
void Form1::driveChanged() {
    const QString root = drive1_->rootPath();
    dir1_->setLocation(root, root);
}

// Chooses between three cases by whether Dir1 has shown anything yet: an empty path means its
// first listing failed.
void Form1::locationRefused(const QString& path) {
    // Nothing has been shown yet and a recalled folder was tried: exchange empties
    // fallbackDirectory_, so a second refusal takes the next branch instead of looping.
    if (dir1_->path().isEmpty() && !fallbackDirectory_.isEmpty()) {
        // The remembered folder is gone: open where the process is, as a run without one does.
        const QString fallback = std::exchange(fallbackDirectory_, {});
        drive1_->chooseDriveOf(fallback);
        dir1_->setLocation(drive1_->rootPath(), fallback);
        return;
    }
    const QString root = drive1_->rootPath();
    if (dir1_->path().isEmpty()) {
        // The start directory cannot be read: open at the root of its drive.
        if (path != normalizedDirectory(root)) {
            dir1_->setLocation(root, root);
        }
        return;
    }
    // A drive or directory that cannot be read, such as a drive without a medium: stay where we were.
    drive1_->chooseDriveOf(dir1_->path());
}

void Form1::returnToShownFiles() {
    // Dir1 read a directory that File1 then could not: Dir1 goes back to the directory of the files shown, as
    // the files added are taken from there.
    const QString shown = file1_->directory();
    // Empty when File1 has never listed; then there is nowhere to go back to.
    if (!shown.isEmpty()) {
        drive1_->chooseDriveOf(shown);
        dir1_->setLocation(drive1_->rootPath(), shown);
    }
}

void Form1::addSelectedFiles() {
    // File1's directory, not Dir1's: the selected names belong to the listing that File1 shows.
    addFiles(directoryText(file1_->directory()), file1_->selectedFileNames());
}

// Files already listed join the refused ones as AlreadyListed, and the view shows every refusal at
// the drop point.
void Form1::addDropped(const QList<DroppedFile>& files, QList<RefusedDrop> refused, const QPoint& at) {
    if (transfer_->running()) {
        // The list takes no change while it is sent: these rows come after the transfer.
        heldDrops_.append({files, refused, at});
        return;
    }
    for (const QByteArray& name : addFiles(files)) {
        refused.append({name, DropRefusal::AlreadyListed});
    }
    listView1_->showRefusals(refused, at);
}

// Groups neighbouring files of one directory; e.g. files in a, a, b, a make three calls: a with
// two names, b with one, then a with one.
QList<QByteArray> Form1::addFiles(const QList<DroppedFile>& files) {
    QList<QByteArray> listedAlready;
    // Dropped files come one directory after another, as a file manager's selection does.
    qsizetype first = 0;
    while (first < files.size()) {
        qsizetype end = first;
        QList<QByteArray> names;
        while (end < files.size() && files[end].directory == files[first].directory) {
            names.append(files[end++].name);
        }
        listedAlready.append(addFiles(files[first].directory, names));
        first = end;
    }
    return listedAlready;
}

QList<QByteArray> Form1::addFiles(const QString& directory, const QList<QByteArray>& fileNames) {
    QList<QByteArray> listedAlready;
    // Read before new rows are queued: when a batch is already under way, its queued call picks
    // the new rows up, so no second chain of insertSomeRows starts.
    const bool inserting = nextRowToInsert_ < rowsToInsert_.size();
    rowsToInsert_.reserve(rowsToInsert_.size() + static_cast<std::size_t>(fileNames.size()));
    listed_.reserve(listed_.size() + fileNames.size());
    for (const QByteArray& fileName : fileNames) {
        // This also catches a name repeated within fileNames, so only its first copy is queued.
        if (!markListed({fileName, directory})) {
            listedAlready.append(fileName);
            continue;
        }
        rowsToInsert_.emplace_back(fileName, directory);
    }
    if (!inserting) {
        insertSomeRows();
    }
    return listedAlready;
}

// Tells new from known by the set's size, so one insertion both tests and records the file: true
// only when the file was not listed yet.
bool Form1::markListed(const ListedRow& file) {
    const qsizetype before = listed_.size();
    listed_.insert(file);
    return listed_.size() != before;
}

// Inserts at most kRowsInsertedPerTurn queued rows and queues another call for the rest; e.g.
// 2,500 rows go in as 1,000, 1,000 and 500 over three turns. Only when the queue is drained is it
// cleared and the index reset.
void Form1::insertSomeRows() {
    const std::size_t end = std::min(rowsToInsert_.size(), nextRowToInsert_ + kRowsInsertedPerTurn);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(end - nextRowToInsert_));
    for (std::size_t index = nextRowToInsert_; index < end; ++index) {
        const auto& [fileName, directory] = rowsToInsert_[index];
        rows.append(newRow(fileName, directory));
    }
    nextRowToInsert_ = end;
    // At once: the views then lay out the new rows once, not once per row.
    listView1_->addTopLevelItems(rows);
    if (nextRowToInsert_ < rowsToInsert_.size()) {
        // Queued rather than called, so the window paints and takes input between batches.
        QMetaObject::invokeMethod(this, &Form1::insertSomeRows, Qt::QueuedConnection);
        return;
    }
    rowsToInsert_.clear();
    nextRowToInsert_ = 0;
    // transfer() was asked for while rows were still going in; exchange clears the flag, so it
    // runs only once.
    if (std::exchange(transferWhenWhole_, false)) {
        transfer();
    }
}

void Form1::removeSelectedRows() {
    // Whole runs of rows at once, from the last: row by row costs the square of the list's length.
    QList<int> selected;
    for (const QModelIndex& index : listView1_->selectionModel()->selectedRows(kFileNameColumn)) {
        selected.append(index.row());
    }
    std::sort(selected.begin(), selected.end());
    // Remembered before removal, while rows_ still holds the rows at these indexes.
    rememberRemoval(selected);
    if (selected.size() == rows_.size()) {
        // Every row: one reset of the list, where taking out each row tells every view about each.
        for (const ListedRow& row : std::as_const(rows_)) {
            listed_.remove(row);
        }
        listView1_->clear();
        return;
    }
    QAbstractItemModel* model = listView1_->model();
    qsizetype end = selected.size();
    // Works back from the highest row, so earlier indexes stay valid; e.g. selected rows 2, 3, 4
    // and 7 remove 7 alone, then 2 to 4 as one run of three.
    while (end > 0) {
        qsizetype first = end - 1;
        while (first > 0 && selected[first - 1] == selected[first] - 1) {
            --first;
        }
        for (qsizetype i = first; i < end; ++i) {
            // listed_ is freed before removeRows, since the rowsAboutToBeRemoved handler then
            // erases these entries from rows_.
            listed_.remove(rows_.at(selected[i]));
        }
        model->removeRows(selected[first], static_cast<int>(end - first));
        end = first;
    }
}

// Relative paths are made absolute and turned into file URLs before being offered to the view at
// its top-left corner; an empty list offers nothing.
void Form1::addFiles(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    if (!urls.isEmpty()) {
        listView1_->offerFiles(urls, QPoint(0, 0));
    }
}

// Reads rows first to last inclusive from the items, the name's bytes from column 0's role and the
// directory as column 1's text; a last below first, such as an empty tree's -1, gives no rows.
Form1::ListedRows Form1::rowsFrom(int first, int last) const {
    ListedRows rows;
    rows.reserve(std::max(0, last - first + 1));
    for (int row = first; row <= last; ++row) {
        const QTreeWidgetItem* item = listView1_->topLevelItem(row);
        rows.emplace_back(item->data(kFileNameColumn, kFileNameBytesRole).toByteArray(),
                          item->text(kDirectoryColumn));
    }
    return rows;
}

// Keeps rows_ index for index with the tree's top-level rows: insertions splice copies in at the
// same place, removals erase before the model drops the items, and a reset or layout change
// rereads the whole tree. Rows with a valid parent are ignored.
void Form1::followRows() {
    const QAbstractItemModel* model = listView1_->model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid()) {
                    ListedRows inserted = rowsFrom(first, last);
                    // Empty entries open the gap first and are then filled by moving, so three
                    // rows inserted at 5 push the old row 5 to 8.
                    rows_.insert(first, inserted.size(), {});
                    std::move(inserted.begin(), inserted.end(), rows_.begin() + first);
                }
            });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid()) {
                    // Handled before the removal, while first to last still name the same rows in
                    // both the tree and rows_.
                    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
                }
            });
    const auto again = [this] { rows_ = rowsFrom(0, listView1_->topLevelItemCount() - 1); };
    connect(model, &QAbstractItemModel::modelReset, this, again);
    connect(model, &QAbstractItemModel::layoutChanged, this, again);
    // After rows_ has followed.
    connect(model, &QAbstractItemModel::rowsInserted, this, &Form1::command1FollowsList);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &Form1::command1FollowsList);
    connect(model, &QAbstractItemModel::modelReset, this, &Form1::command1FollowsList);
}

// On only with rows and no transfer running; the tooltip explains a disabled button only when the
// list is empty.
void Form1::command1FollowsList() {
    const bool nothingToSend = rows_.empty();
    command1_->setEnabled(!nothingToSend && !transfer_->running());
    command1_->setToolTip(
        nothingToSend ? QStringLiteral("転送する時刻表がありません。『追加する』で一覧に加えてください。")
                      : QString());
}

// Uses only its argument, so the lambdas that copy rows_ call it without the window; the name's
// bytes go over unchanged and the directory is encoded the system's way.
TransferList Form1::transferListOf(const ListedRows& rows) {
    TransferList list;
    list.reserve(static_cast<std::size_t>(rows.size()));
    for (const auto& [fileName, directory] : rows) {
        list.push_back({fileName.toStdString(), encodedPath(directory)});
    }
    return list;
}

TransferEntry Form1::entryOf(QTreeWidgetItem* item) const {
    // An item's index in the tree equals its index in rows_, which followRows keeps.
    return transferListOf({rows_.at(listView1_->indexOfTopLevelItem(item))}).front();
}

TransferList Form1::transferList() const {
    return transferListOf(rows_);
}

RememberedWindow Form1::remembered() const {
    const QString shown = file1_->directory();
    // File1's directory, or the start directory when nothing has been shown, with the geometry and
    // the rows in their order.
    return {shown.isEmpty() ? startDirectory_ : shown, saveGeometry(), {rows_.begin(), rows_.end()}};
}

void Form1::recall(const RememberedWindow& window) {
    if (!window.folder.isEmpty() && window.folder != startDirectory_) {
        // The recalled folder becomes the start directory, and the old start is kept in
        // fallbackDirectory_ for locationRefused should the folder no longer open.
        fallbackDirectory_ = std::exchange(startDirectory_, window.folder);
    }
    recallGeometry(window.geometry);
    // Added as they were, not checked as a drop is: the list check marks a file gone since, with why.
    QList<DroppedFile> rows;
    rows.reserve(static_cast<qsizetype>(window.rows.size()));
    for (const auto& [name, directory] : window.rows) {
        rows.append({directory, name});
    }
    // Neighbouring rows of one directory go in as one group, and a file saved twice is dropped by
    // markListed.
    addFiles(rows);
}

void Form1::recallGeometry(const QByteArray& saved) {
    // restoreGeometry brings a window kept on a screen gone since back onto this one.
    if (saved.isEmpty() || !restoreGeometry(saved)) {
        return;
    }
    // Kept on a larger screen, the window would not fit this one.
    resize(size().boundedTo(screen()->availableGeometry().size()).expandedTo(minimumSize()));
}

void Form1::showRowMenu(const QPoint& at) {
    auto* menu = new QMenu(listView1_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Row actions appear only when the click is on an item, and entryOf is taken now, so the
    // preview shows the row clicked even if rows move before it is chosen.
    if (QTreeWidgetItem* item = listView1_->itemAt(at)) {
        menu->addAction(QStringLiteral("プレビュー"), this,
                        [this, entry = entryOf(item)] { preview(entry); });
    }
    menu->addAction(QStringLiteral("一覧全体をプレビュー"), this,
                    [this] {
                        // The rows share their data: the list is made from them on the preview's thread.
                        (new TimetablePreview(
                             TimetablePreview::wholeListTitle(static_cast<std::size_t>(rows_.size())),
                             [rows = rows_] { return transferListOf(rows); }, this))
                            ->show();
                    })
        ->setEnabled(!rows_.empty());
    addRowEditing(menu, listView1_->itemAt(at));
    menu->addSeparator();
    menu->addAction(QStringLiteral("GTFSから作成…"), this, [this] {
        auto* dialog = new GtfsImportDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &GtfsImportDialog::filesWritten, this,
                [this](const QStringList& paths) { addFiles(paths); });
        dialog->open();
    });
    // customContextMenuRequested gives viewport coordinates for a scroll area, so the viewport
    // maps them to the screen.
    menu->popup(listView1_->viewport()->mapToGlobal(at));
}

void Form1::addRowEditing(QMenu* menu, QTreeWidgetItem* item) {
    menu->addSeparator();
    if (item != nullptr) {
        // Up and Down are enabled only when the view says the selection can move that way.
        menu->addAction(QStringLiteral("上へ"), this, [this] { listView1_->moveSelectedRows(-1); })
            ->setEnabled(listView1_->canMoveSelectedRows(-1));
        menu->addAction(QStringLiteral("下へ"), this, [this] { listView1_->moveSelectedRows(1); })
            ->setEnabled(listView1_->canMoveSelectedRows(1));
        menu->addAction(QStringLiteral("削除"), this, &Form1::removeSelectedRows)
            ->setEnabled(listView1_->selectionModel()->hasSelection());
        menu->addAction(
            QStringLiteral("編集"), this,
            [this, entry = entryOf(item), name = item->text(kFileNameColumn)] { editFile(entry, name); });
    }
    // The shared undo action is shown only while a removal can be undone.
    if (undoRemoval_->isEnabled()) {
        menu->addAction(undoRemoval_);
    }
}

void Form1::editFile(const TransferEntry& entry, const QString& name) {
    // The path comes from the entry's bytes, not the row's text, so a name that is not UTF-8 still
    // opens the right file; a message appears only when opening fails.
    const QString file = decodedName(entry.path());
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(file))) {
        return;
    }
    TransferMessage message;
    message.text = QStringLiteral("%1 をテキストエディターで開けませんでした。").arg(name).toStdString();
    message.icon = TransferMessage::Icon::Error;
    message.detail = QStringLiteral(
                         "ファイル: %1\n"
                         "このデスクトップには、このファイルを開くアプリケーションが見つからないか、"
                         "起動できませんでした。\n"
                         "テキストエディターを起動してこのファイルを開くか、ファイルマネージャーで"
                         "このファイルを開くアプリケーションを選んでください。保存すると一覧の印が"
                         "確かめ直されます。")
                         .arg(file)
                         .toStdString();
    messages_.show(message);
}

// Keeps the sorted row indexes with their files; an empty selection stores nothing and leaves undo
// as it was.
void Form1::rememberRemoval(const QList<int>& rows) {
    if (rows.isEmpty()) {
        return;
    }
    Removal removal{rows, {}};
    removal.files.reserve(rows.size());
    for (int row : rows) {
        removal.files.push_back(rows_.at(row));
    }
    removals_.push_back(std::move(removal));
    // At most kUndoableRemovals are kept, the oldest dropped first: the 21st removal pushes out
    // the first.
    if (removals_.size() > kUndoableRemovals) {
        removals_.pop_front();
    }
    undoRemoval_->setEnabled(true);
}

void Form1::undoRemoval() {
    // Only the newest removal comes back, and only while no transfer runs.
    if (transfer_->running() || removals_.empty()) {
        return;
    }
    const Removal removal = std::move(removals_.back());
    removals_.pop_back();
    undoRemoval_->setEnabled(!removals_.empty());

    // Each run of neighbouring rows goes back at once, where it stood among the rows that stayed.
    QList<QTreeWidgetItem*> restored;
    QList<QTreeWidgetItem*> run;
    int runAt = 0;
    int skipped = 0;
    // Inserts the pending run at runAt, clamped to the row count, since rows removed since then
    // may leave fewer rows than that index.
    auto putBack = [&] {
        if (!run.isEmpty()) {
            listView1_->insertTopLevelItems(std::min(runAt, listView1_->topLevelItemCount()), run);
            restored.append(run);
            run.clear();
        }
    };
    for (qsizetype i = 0; i < removal.rows.size(); ++i) {
        const auto& [fileName, directory] = removal.files[i];
        if (!markListed({fileName, directory})) {
            // Listed again since: a second row would send the file twice.
            putBack();
            ++skipped;
            continue;
        }
        // Each file skipped shifts the later ones up by one: rows 2, 3 and 5 removed, with row 3's
        // file listed again since, put 2 back at 2 and 5 back at 4.
        const int at = removal.rows[i] - skipped;
        // A gap in the original indexes ends the run, so rows 2, 3 and 5 go back as two
        // insertions, 2 to 3 and then 5.
        if (!run.isEmpty() && at != runAt + run.size()) {
            putBack();
        }
        if (run.isEmpty()) {
            runAt = at;
        }
        run.append(newRow(fileName, directory));
    }
    putBack();
    if (restored.isEmpty()) {
        return;
    }
    listView1_->clearSelection();
    for (QTreeWidgetItem* item : restored) {
        item->setSelected(true);
    }
    // The first restored row becomes current without changing the selection just made, and is
    // scrolled into view.
    listView1_->setCurrentItem(restored.first(), 0, QItemSelectionModel::NoUpdate);
    listView1_->scrollToItem(restored.first());
}

void Form1::preview(const TransferEntry& row) {
    (new TimetablePreview({row}, PreviewScope::Row, this))->show();
}

void Form1::transfer() {
    // While rows are still going in, the request waits, and insertSomeRows starts it once the
    // queue is drained, so the whole list is sent.
    if (nextRowToInsert_ < rowsToInsert_.size()) {
        transferWhenWhole_ = true;
        return;
    }
    // The rows share their data: the transfer list is made from them on the worker's thread.
    const auto files = static_cast<std::size_t>(rows_.size());
    // X11 window ids fit the link's 32 bits.
    if (!transfer_->start([rows = rows_] { return transferListOf(rows); }, files,
                          static_cast<WindowHandle>(winId()))) {
        return;  // an empty list, or a transfer that runs already
    }
    // Taken before the controls are disabled, which would move the focus away; transferEnded gives
    // it back.
    focusBeforeTransfer_ = QApplication::focusWidget();
    setControlsTakeInput(false);
    setCursor(Qt::BusyCursor);
    progressDialog_->begin(files);
    progressDialog_->show();
}

void Form1::stopTransfer() {
    // The dialog stays up showing that the transfer is stopping until finished arrives in
    // transferEnded.
    progressDialog_->showStopping();
    transfer_->cancel();
}

// Undoes what transfer() set up: the dialog, cursor, controls and focus, then shows the report and
// points to the failed row, if any.
void Form1::transferEnded(const TransferReport& report) {
    progressDialog_->hide();
    unsetCursor();
    setControlsTakeInput(true);
    if (focusBeforeTransfer_ != nullptr) {
        focusBeforeTransfer_->setFocus();
    }
    messages_.show(report.message);
    if (report.failedEntry) {
        listView1_->revealRow(*report.failedEntry);
    }
    // A close asked for during the transfer happens now, and the held drops are then not added.
    if (std::exchange(closeWhenTransferred_, false)) {
        close();
        return;
    }
    // exchange empties the held list first, so addDropped, now that no transfer runs, adds the
    // drops in their arrival order instead of holding them again.
    for (const HeldDrop& drop : std::exchange(heldDrops_, {})) {
        addDropped(drop.files, drop.refused, drop.at);
    }
}

void Form1::setControlsTakeInput(bool take) {
    for (QWidget* control : std::initializer_list<QWidget*>{command1_, drive1_, dir1_, file1_, listView1_,
                                                            command2_, command3_}) {
        control->setEnabled(take);
    }
    // Runs after enabling, so Command1 stays off while the list is empty.
    command1FollowsList();
}

void Form1::closeEvent(QCloseEvent* event) {
    // Closing during a transfer is refused and the transfer stopped; the window then closes from
    // transferEnded.
    if (transfer_->running()) {
        event->ignore();
        closeWhenTransferred_ = true;
        stopTransfer();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace tavenmori
