#include "ui/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QtMath>
#include <algorithm>
#include <utility>

#include "ui/browser/directory_list.h"
#include "ui/browser/directory_text.h"
#include "ui/browser/drive_list.h"
#include "ui/browser/file_list.h"
#include "ui/browser/readable_directory.h"
#include "ui/gtfs/gtfs_import_dialog.h"
#include "ui/preview/timetable_preview.h"
#include "ui/shared/japanese_font.h"
#include "ui/transfer/background_transfer.h"
#include "ui/transfer/transfer_progress_dialog.h"
#include "ui/transfer_list/list_checker.h"
#include "ui/transfer_list/shared_name_delegate.h"
#include "ui/transfer_list/transfer_list_view.h"

namespace tavenmori {

namespace {

constexpr int kTwipsPerInch = 1440;

// Places in twips within the client area, as the window was laid out.
struct Place {
    int left;
    int top;
    int width;
    int height;
};
constexpr int kClientWidth = 7215;
constexpr int kClientHeight = 4920;
constexpr Place kCommand1 = {960, 4320, 5295, 495};
constexpr Place kDrive1 = {120, 480, 2055, 315};
constexpr Place kLabel1 = {1080, 120, 2175, 255};
constexpr Place kFrame1 = {4560, 0, 15, 4095};
constexpr Place kDir1 = {120, 900, 2055, 2790};
constexpr Place kFile1 = {2280, 480, 2055, 3210};
constexpr Place kLabel2 = {5040, 120, 1815, 255};
constexpr Place kListView1 = {4800, 480, 2295, 3210};
constexpr Place kCommand2 = {120, 3840, 4215, 375};
constexpr Place kCommand3 = {4800, 3840, 2295, 375};

constexpr double kFileNameColumnShare = 0.97;
constexpr int kFileNameColumn = 0;
constexpr int kDirectoryColumn = 1;
// A row's file name as the directory holds it: the shown text of a name that is not UTF-8 names no file.
constexpr int kFileNameBytesRole = Qt::UserRole;

constexpr double kLabelPointSize = 11.25;
constexpr double kListPointSize = 9.75;

std::string encodedPath(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// Return or the keypad's Enter, without Shift, Ctrl or Alt.
bool isEnter(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

Form1::Form1(DeviceLink& link, MessageSink& messages, const QString& startDirectory, QWidget* parent)
    : QWidget(parent), messages_(messages), transfer_(new BackgroundTransfer(link, this)) {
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
        [this, startDirectory] {
            drive1_->chooseDriveOf(startDirectory);
            dir1_->setLocation(drive1_->rootPath(), startDirectory);
        },
        Qt::SingleShotConnection);
    drive1_->listMountedVolumes();

    command1_->setFocus();
}

Form1::~Form1() {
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
}

void Form1::placeControls() {
    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    auto pixels = [](int twips, int dpi) { return qRound(double(twips) * dpi / kTwipsPerInch); };
    auto place = [&](QWidget* control, const Place& at) {
        control->setGeometry(pixels(at.left, dpiX), pixels(at.top, dpiY), pixels(at.width, dpiX),
                             pixels(at.height, dpiY));
    };
    const QSize client(pixels(kClientWidth, dpiX), pixels(kClientHeight, dpiY));
    resize(client);
    // The controls keep their places, so a smaller window would cut them off.
    setMinimumSize(client);
    place(command1_, kCommand1);
    place(drive1_, kDrive1);
    place(label1_, kLabel1);
    place(frame1_, kFrame1);
    place(dir1_, kDir1);
    place(file1_, kFile1);
    place(label2_, kLabel2);
    place(listView1_, kListView1);
    place(command2_, kCommand2);
    place(command3_, kCommand3);

    listView1_->setColumnWidth(kFileNameColumn, qRound(kFileNameColumnShare * listView1_->width()));
    listView1_->setColumnWidth(kDirectoryColumn, 0);
    listView1_->setColumnHidden(kDirectoryColumn, true);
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
    QWidget* const order[] = {command1_, drive1_, dir1_, file1_, listView1_, command2_, command3_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
}

void Form1::connectEvents() {
    followRows();
    connect(drive1_, &QComboBox::currentIndexChanged, this, &Form1::driveChanged);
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
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::function<void()> Form1::keyAction(QObject* control, const QKeyEvent& key) {
    if (control == listView1_ && key.matches(QKeySequence::Delete)) {
        return [this] { removeSelectedRows(); };
    }
    if (control == listView1_ && key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier &&
        listView1_->currentItem() != nullptr) {
        return [this] { previewRow(listView1_->currentItem()); };
    }
    if (!isEnter(key)) {
        return {};
    }
    if (control == file1_) {
        return [this] { addSelectedFiles(); };
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        // Pressed as Space presses it, while no button is the window's default button.
        return [button] { button->click(); };
    }
    return {};
}

void Form1::driveChanged() {
    const QString root = drive1_->rootPath();
    dir1_->setLocation(root, root);
}

void Form1::locationRefused(const QString& path) {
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
    if (!shown.isEmpty()) {
        drive1_->chooseDriveOf(shown);
        dir1_->setLocation(drive1_->rootPath(), shown);
    }
}

void Form1::addSelectedFiles() {
    addFiles(directoryText(file1_->directory()), file1_->selectedFileNames());
}

void Form1::addDropped(const QList<DroppedFile>& files, QList<RefusedDrop> refused, const QPoint& at) {
    if (transfer_->running()) {
        // The list takes no change while it is sent: these rows come after the transfer.
        heldDrops_.append({files, refused, at});
        return;
    }
    // Dropped files come one directory after another, as a file manager's selection does.
    qsizetype first = 0;
    while (first < files.size()) {
        qsizetype end = first;
        QList<QByteArray> names;
        while (end < files.size() && files[end].directory == files[first].directory) {
            names.append(files[end++].name);
        }
        for (const QByteArray& name : addFiles(files[first].directory, names)) {
            refused.append({name, DropRefusal::AlreadyListed});
        }
        first = end;
    }
    listView1_->showRefusals(refused, at);
}

QList<QByteArray> Form1::addFiles(const QString& directory, const QList<QByteArray>& fileNames) {
    QList<QByteArray> listedAlready;
    QList<QTreeWidgetItem*> rows;
    for (const QByteArray& fileName : fileNames) {
        if (!listed_.emplace(fileName, directory).second) {
            listedAlready.append(fileName);
            continue;
        }
        auto* row = new QTreeWidgetItem({QFile::decodeName(fileName), directory});
        row->setData(kFileNameColumn, kFileNameBytesRole, fileName);
        // Rows are dropped between rows, never into one.
        row->setFlags(row->flags() & ~Qt::ItemIsDropEnabled);
        rows.append(row);
    }
    // At once: the views then lay out the new rows once, not once per row.
    listView1_->addTopLevelItems(rows);
    return listedAlready;
}

void Form1::removeSelectedRows() {
    // Whole runs of rows at once, from the last: row by row costs the square of the list's length.
    QList<int> selected;
    for (const QModelIndex& index : listView1_->selectionModel()->selectedRows(kFileNameColumn)) {
        selected.append(index.row());
    }
    std::sort(selected.begin(), selected.end());
    QAbstractItemModel* model = listView1_->model();
    qsizetype end = selected.size();
    while (end > 0) {
        qsizetype first = end - 1;
        while (first > 0 && selected[first - 1] == selected[first] - 1) {
            --first;
        }
        for (qsizetype i = first; i < end; ++i) {
            const QTreeWidgetItem* item = listView1_->topLevelItem(selected[i]);
            listed_.erase({item->data(kFileNameColumn, kFileNameBytesRole).toByteArray(),
                           item->text(kDirectoryColumn)});
        }
        model->removeRows(selected[first], static_cast<int>(end - first));
        end = first;
    }
}

void Form1::addFiles(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    if (!urls.isEmpty()) {
        listView1_->offerFiles(urls, QPoint(0, 0));
    }
}

Form1::ListedRows Form1::rowsFrom(int first, int last) const {
    ListedRows rows;
    rows.reserve(static_cast<std::size_t>(std::max(0, last - first + 1)));
    for (int row = first; row <= last; ++row) {
        const QTreeWidgetItem* item = listView1_->topLevelItem(row);
        rows.emplace_back(item->data(kFileNameColumn, kFileNameBytesRole).toByteArray(),
                          item->text(kDirectoryColumn));
    }
    return rows;
}

void Form1::followRows() {
    const QAbstractItemModel* model = listView1_->model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid()) {
                    const ListedRows inserted = rowsFrom(first, last);
                    rows_.insert(rows_.begin() + first, inserted.begin(), inserted.end());
                }
            });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid()) {
                    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
                }
            });
    const auto again = [this] { rows_ = rowsFrom(0, listView1_->topLevelItemCount() - 1); };
    connect(model, &QAbstractItemModel::modelReset, this, again);
    connect(model, &QAbstractItemModel::layoutChanged, this, again);
}

TransferList Form1::transferListOf(const ListedRows& rows) {
    TransferList list;
    list.reserve(static_cast<std::size_t>(rows.size()));
    for (const auto& [fileName, directory] : rows) {
        list.push_back({fileName.toStdString(), encodedPath(directory)});
    }
    return list;
}

TransferList Form1::transferList() const {
    return transferListOf(rows_);
}

void Form1::showRowMenu(const QPoint& at) {
    auto* menu = new QMenu(listView1_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const TransferList rows = transferList();
    if (QTreeWidgetItem* item = listView1_->itemAt(at)) {
        const auto row = static_cast<std::size_t>(listView1_->indexOfTopLevelItem(item));
        menu->addAction(QStringLiteral("プレビュー"), this,
                        [this, entry = rows.at(row)] { previewRows({entry}, PreviewScope::Row); });
    }
    menu->addAction(QStringLiteral("一覧全体をプレビュー"), this,
                    [this, rows] { previewRows(rows, PreviewScope::WholeList); })
        ->setEnabled(!rows.empty());
    menu->addSeparator();
    menu->addAction(QStringLiteral("GTFSから作成…"), this, [this] {
        auto* dialog = new GtfsImportDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &GtfsImportDialog::filesWritten, this,
                [this](const QStringList& paths) { addFiles(paths); });
        dialog->open();
    });
    menu->popup(listView1_->viewport()->mapToGlobal(at));
}

void Form1::previewRow(QTreeWidgetItem* item) {
    const auto row = static_cast<std::size_t>(listView1_->indexOfTopLevelItem(item));
    previewRows({transferList().at(row)}, PreviewScope::Row);
}

void Form1::previewRows(const TransferList& rows, PreviewScope scope) {
    (new TimetablePreview(rows, scope, this))->show();
}

void Form1::transfer() {
    const TransferList list = transferList();
    // X11 window ids fit the link's 32 bits.
    if (!transfer_->start(list, static_cast<WindowHandle>(winId()))) {
        return;  // an empty list, or a transfer that runs already
    }
    focusBeforeTransfer_ = QApplication::focusWidget();
    setControlsTakeInput(false);
    setCursor(Qt::BusyCursor);
    progressDialog_->begin(list.size());
    progressDialog_->show();
}

void Form1::stopTransfer() {
    progressDialog_->showStopping();
    transfer_->cancel();
}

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
    if (std::exchange(closeWhenTransferred_, false)) {
        close();
        return;
    }
    for (const HeldDrop& drop : std::exchange(heldDrops_, {})) {
        addDropped(drop.files, drop.refused, drop.at);
    }
}

void Form1::setControlsTakeInput(bool take) {
    for (QWidget* control : std::initializer_list<QWidget*>{command1_, drive1_, dir1_, file1_, listView1_,
                                                            command2_, command3_}) {
        control->setEnabled(take);
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    if (transfer_->running()) {
        event->ignore();
        closeWhenTransferred_ = true;
        stopTransfer();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace tavenmori
