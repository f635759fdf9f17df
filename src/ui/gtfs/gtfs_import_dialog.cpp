/*
 * Builds a dialog that reads a GTFS feed, lets the person pick stops and options, previews the
 * timetable files they would make and writes them. Three background jobs share this work: reading
 * fills feed_, which listStops filters by the search text; changes to the selection, dates or two
 * of the checkboxes restart a single-shot timer whose timeout makes a preview from options();
 * writing makes the files again and saves them. The create button is turned off whenever a preview
 * or write starts, and back on when a preview ends without a problem or a write ends. During a
 * read the worker stores its steps in a shared atomic counter that a timer copies into the
 * progress bar on the window's thread.
 */
#include "ui/gtfs/gtfs_import_dialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "conversion/cp932.h"
#include "gtfs/stop_timetables.h"
#include "gtfs/timetable_files.h"
#include "ui/shared/decoded_name.h"

namespace tavenmori {
namespace {

// Each stop item carries its stop id in this role; options() reads the id back from it, so the
// displayed text can be decorated freely.
constexpr int kStopIdRole = Qt::UserRole;
// While a feed is read, the progress bar is refreshed from stepsDone_ every 50 milliseconds.
constexpr int kProgressPollMilliseconds = 50;
// The preview timer is restarted on every change, so a preview starts 150 milliseconds after the
// last change in a burst of changes.
constexpr int kPreviewDelayMilliseconds = 150;

// The gtfs layer's strings are decoded as UTF-8 through this.
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Builds a calendar day from the QDate's fields; month and day are cast to unsigned because
// std::chrono::month and std::chrono::day take unsigned values.
std::chrono::sys_days toDays(QDate date) {
    return std::chrono::sys_days{std::chrono::year{date.year()} /
                                 std::chrono::month{static_cast<unsigned>(date.month())} /
                                 std::chrono::day{static_cast<unsigned>(date.day())}};
}

// One line per note, each prefixed with 注意 and ending in a newline; empty when there are no notes,
// so the preview then shows the files alone.
QString notesText(const std::vector<gtfs::ImportNote>& notes) {
    QString text;
    for (const gtfs::ImportNote& note : notes) {
        text += QStringLiteral("注意: ") + fromUtf8(gtfs::describe(note)) + u'\n';
    }
    return text;
}

}  // namespace

GtfsImportDialog::GtfsImportDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("GTFSから作成"));
    feedPath_ = new QLineEdit(this);
    feedPath_->setPlaceholderText(QStringLiteral("GTFSフィード（.zip またはフォルダ）"));
    chooseArchive_ = new QPushButton(QStringLiteral("ZIPを選ぶ…"), this);
    chooseFolder_ = new QPushButton(QStringLiteral("フォルダを選ぶ…"), this);
    read_ = new QPushButton(QStringLiteral("読み込む"), this);
    progress_ = new QProgressBar(this);
    // The range matches the number of steps the loader reports, so a completed read fills the bar.
    progress_->setRange(0, gtfs::kFeedLoadSteps);
    progress_->setValue(0);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("停留所名・よみがな・IDで検索"));
    search_->setClearButtonEnabled(true);
    stops_ = new QListWidget(this);
    stops_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    output_ = new QLineEdit(QDir::homePath(), this);
    chooseOutput_ = new QPushButton(QStringLiteral("参照…"), this);
    from_ = new QDateEdit(QDate::currentDate(), this);
    // The end date is kDefaultWindowDays − 1 days after today, so the inclusive period covers
    // kDefaultWindowDays days.
    to_ = new QDateEdit(QDate::currentDate().addDays(gtfs::kDefaultWindowDays - 1), this);
    for (QDateEdit* date : {from_, to_}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    holidays_ = new QCheckBox(QStringLiteral("祝日は日曜・祝日の時刻にする"), this);
    holidays_->setChecked(true);
    byRoute_ = new QCheckBox(QStringLiteral("系統・方向ごとに分ける"), this);
    overwrite_ = new QCheckBox(QStringLiteral("同じ名前のファイルを上書きする"), this);
    preview_ = new QPlainTextEdit(this);
    preview_->setReadOnly(true);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview_->setPlaceholderText(QStringLiteral("停留所を選ぶと、作られるファイルがここに表示されます"));
    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00020"));
    create_ = new QPushButton(QStringLiteral("作成して転送一覧に追加"), this);
    // Stays off until a preview has succeeded.
    create_->setEnabled(false);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressPollMilliseconds);

    feedPath_->setAccessibleName(QStringLiteral("フィード"));
    search_->setAccessibleName(QStringLiteral("停留所の検索"));
    stops_->setAccessibleName(QStringLiteral("停留所"));
    output_->setAccessibleName(QStringLiteral("保存先フォルダ"));
    from_->setAccessibleName(QStringLiteral("開始日"));
    to_->setAccessibleName(QStringLiteral("終了日"));
    preview_->setAccessibleName(QStringLiteral("プレビュー"));
    // Called only once every widget exists, since it places all of them into the layouts.
    placeControls();

    connect(chooseArchive_, &QPushButton::clicked, this, &GtfsImportDialog::chooseArchive);
    connect(chooseFolder_, &QPushButton::clicked, this, &GtfsImportDialog::chooseFolder);
    connect(read_, &QPushButton::clicked, this, &GtfsImportDialog::startReading);
    connect(feedPath_, &QLineEdit::returnPressed, this, &GtfsImportDialog::startReading);
    connect(chooseOutput_, &QPushButton::clicked, this, &GtfsImportDialog::chooseOutput);
    // Each change to the search text relists the stops from the loaded feed.
    connect(search_, &QLineEdit::textChanged, this, &GtfsImportDialog::listStops);
    // Only this timer touches the bar; the worker writes nothing but the atomic counter.
    connect(progressTimer_, &QTimer::timeout, this, [this] { progress_->setValue(stepsDone_->load()); });
    // The preview follows every choice, once the choosing pauses.
    auto* previewTimer = new QTimer(this);
    previewTimer->setSingleShot(true);
    previewTimer->setInterval(kPreviewDelayMilliseconds);
    connect(previewTimer, &QTimer::timeout, this, &GtfsImportDialog::updatePreview);
    // Restarting a running single-shot timer postpones its timeout, so a run of quick changes
    // yields a single preview. overwrite_ is not connected because only writing reads it.
    const auto later = [previewTimer] { previewTimer->start(); };
    connect(stops_, &QListWidget::itemSelectionChanged, this, later);
    connect(from_, &QDateEdit::dateChanged, this, later);
    connect(to_, &QDateEdit::dateChanged, this, later);
    for (QCheckBox* box : {holidays_, byRoute_}) {
        connect(box, &QCheckBox::toggled, this, later);
    }
    connect(create_, &QPushButton::clicked, this, &GtfsImportDialog::write);
}

void GtfsImportDialog::placeControls() {
    auto* feedRow = new QHBoxLayout;
    feedRow->addWidget(feedPath_, 1);
    feedRow->addWidget(chooseArchive_);
    feedRow->addWidget(chooseFolder_);
    feedRow->addWidget(read_);
    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(output_, 1);
    outputRow->addWidget(chooseOutput_);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(from_);
    dateRow->addWidget(new QLabel(QStringLiteral("〜"), this));
    dateRow->addWidget(to_);
    dateRow->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("フィード:"), feedRow);
    form->addRow(QString(), progress_);
    form->addRow(QStringLiteral("停留所:"), search_);
    form->addRow(QString(), stops_);
    form->addRow(QStringLiteral("保存先:"), outputRow);
    form->addRow(QStringLiteral("期間:"), dateRow);
    form->addRow(QString(), holidays_);
    form->addRow(QString(), byRoute_);
    form->addRow(QString(), overwrite_);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("プレビュー:"), this));
    right->addWidget(preview_, 1);
    auto* columns = new QHBoxLayout;
    // The form column takes three parts of the width and the preview two.
    columns->addLayout(form, 3);
    columns->addLayout(right, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(problem_, 1);
    buttons->addWidget(create_);
    auto* closeButton = new QPushButton(QStringLiteral("閉じる"), this);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(900, 560);
}

void GtfsImportDialog::chooseArchive() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("GTFSフィード（ZIP）を選ぶ"),
                                                      QString(), QStringLiteral("GTFS (*.zip *.ZIP)"));
    // An empty path means the file dialog was cancelled; nothing is read.
    if (!path.isEmpty()) {
        readFeed(path);
    }
}

void GtfsImportDialog::chooseFolder() {
    const QString path =
        QFileDialog::getExistingDirectory(this, QStringLiteral("GTFSフィードのフォルダを選ぶ"));
    if (!path.isEmpty()) {
        readFeed(path);
    }
}

void GtfsImportDialog::chooseOutput() {
    const QString path =
        QFileDialog::getExistingDirectory(this, QStringLiteral("保存先を選ぶ"), output_->text());
    if (!path.isEmpty()) {
        setOutputFolder(path);
    }
}

// Sets the path and reads it straight away, as pressing 読み込む does.
void GtfsImportDialog::readFeed(const QString& path) {
    feedPath_->setText(path);
    startReading();
}

void GtfsImportDialog::setOutputFolder(const QString& folder) {
    output_->setText(folder);
}

void GtfsImportDialog::setDates(QDate from, QDate to) {
    from_->setDate(from);
    to_->setDate(to);
}

void GtfsImportDialog::searchStops(const QString& text) {
    search_->setText(text);
}

void GtfsImportDialog::selectStop(int row) {
    stops_->clearSelection();
    // For a row out of range, the selection is left empty; any change to the selection schedules a
    // new preview.
    if (QListWidgetItem* item = stops_->item(row)) {
        item->setSelected(true);
        stops_->setCurrentItem(item);
    }
}

void GtfsImportDialog::startReading() {
    // The path is encoded into the platform's file name bytes for the loader; an empty field
    // returns before anything is cleared.
    const std::string path = QFile::encodeName(feedPath_->text()).toStdString();
    if (path.empty()) {
        return;
    }
    // Clears the previous feed, its stops, its preview and the create button first, so nothing
    // from an earlier feed survives a new read.
    feed_.reset();
    stops_->clear();
    preview_->clear();
    create_->setEnabled(false);
    showProblem({});
    // Each read gets a fresh counter, so a worker from an earlier read that still stores steps
    // writes into its own counter, not the one this read's timer shows.
    stepsDone_ = std::make_shared<std::atomic<int>>(0);
    progress_->setValue(0);
    progressTimer_->start();
    reading_.start(
        [path, steps = stepsDone_]() -> Loaded {
            auto feed = gtfs::loadFeed(path, [&steps](int done) { steps->store(done); });
            if (!feed) {
                // A failed load gives a null feed plus the error text; a successful one is shared
                // as const so the preview and write jobs can hold it too.
                return {nullptr, fromUtf8(gtfs::describe(feed.error()))};
            }
            return {std::make_shared<const gtfs::Feed>(std::move(feed.value())), {}};
        },
        [this](Loaded loaded) {
            progressTimer_->stop();
            // The bar jumps to full on success and back to 0 on failure.
            progress_->setValue(loaded.feed ? gtfs::kFeedLoadSteps : 0);
            feed_ = std::move(loaded.feed);
            showProblem(loaded.problem);
            listStops();
            // Reports whether a feed is loaded now.
            emit feedRead(feed_ != nullptr);
        },
        [this](const QString& what) {
            progressTimer_->stop();
            progress_->setValue(0);
            showProblem(what);
            emit feedRead(false);
        });
}

void GtfsImportDialog::listStops() {
    stops_->clear();
    // With no feed loaded, the list stays empty whatever the search text.
    if (!feed_) {
        return;
    }
    for (const gtfs::StopSummary& summary : gtfs::findStops(*feed_, search_->text().toStdString())) {
        // summary.stop is an index into feed_->stops.
        const gtfs::Stop& stop = feed_->stops[static_cast<std::size_t>(summary.stop)];
        QString text = fromUtf8(stop.name);
        if (!stop.platform.empty()) {
            text += u' ' + fromUtf8(stop.platform);
        }
        if (!stop.yomigana.empty()) {
            text += QStringLiteral("（") + fromUtf8(stop.yomigana) + QStringLiteral("）");
        }
        // The two-string arg fills %1 with the id and %2 with the station mark, then the departure
        // count fills %3, giving for example "  ID · 駅 · 発車 12" after the name.
        text += QStringLiteral("  %1%2 · 発車 %3")
                    .arg(fromUtf8(stop.id), stop.station ? QStringLiteral(" · 駅") : QString())
                    .arg(summary.departures);
        auto* item = new QListWidgetItem(text, stops_);
        item->setData(kStopIdRole, fromUtf8(stop.id));
    }
}

gtfs::ImportOptions GtfsImportDialog::options() const {
    gtfs::ImportOptions options;
    // Stop ids are taken in the order selectedItems returns them.
    for (const QListWidgetItem* item : stops_->selectedItems()) {
        options.stops.push_back(item->data(kStopIdRole).toString().toStdString());
    }
    options.grouping = byRoute_->isChecked() ? gtfs::Grouping::ByRoute : gtfs::Grouping::ByStop;
    options.holidays = holidays_->isChecked() ? gtfs::HolidayCalendar::Japan : gtfs::HolidayCalendar::None;
    options.from = toDays(from_->date());
    options.to = toDays(to_->date());
    return options;
}

void GtfsImportDialog::updatePreview() {
    const gtfs::ImportOptions chosen = options();
    create_->setEnabled(false);
    // Without a feed or a selected stop, the preview is cleared and creation stays off.
    if (!feed_ || chosen.stops.empty()) {
        preview_->clear();
        return;
    }
    previewing_.start(
        [feed = feed_, chosen]() -> Made {
            const auto outcome = gtfs::makeTimetables(*feed, chosen);
            if (!outcome) {
                return {{}, {}, fromUtf8(gtfs::describe(outcome.error()))};
            }
            QString text;
            for (const gtfs::TimetableFile& file : outcome.value().files) {
                text += QStringLiteral("=== %1 ===\n").arg(fromUtf8(file.name));
                // Files are held as CP932 bytes; they are converted to UTF-8 for display and
                // carriage returns removed so CRLF endings show as single line breaks.
                text += fromUtf8(cp932ToUtf8(file.bytes)).remove(u'\r');
            }
            return {text + notesText(outcome.value().notes), {}, {}};
        },
        [this](Made made) {
            preview_->setPlainText(made.text);
            showProblem(made.problem);
            // Creation is allowed only after a preview without a problem.
            create_->setEnabled(made.problem.isEmpty());
            emit previewShown();
        },
        [this](const QString& what) {
            preview_->clear();
            showProblem(what);
            emit previewShown();
        });
}

void GtfsImportDialog::write() {
    const gtfs::ImportOptions chosen = options();
    if (!feed_ || chosen.stops.empty()) {
        return;
    }
    create_->setEnabled(false);
    const std::string folder = QFile::encodeName(output_->text()).toStdString();
    const bool overwrite = overwrite_->isChecked();
    writing_.start(
        [feed = feed_, chosen, folder, overwrite]() -> Made {
            // The timetables are made again from the current choices, since the preview keeps only
            // display text.
            const auto outcome = gtfs::makeTimetables(*feed, chosen);
            if (!outcome) {
                return {{}, {}, fromUtf8(gtfs::describe(outcome.error()))};
            }
            const auto written = gtfs::writeTimetableFiles(folder, outcome.value().files, overwrite);
            if (!written) {
                return {{}, {}, fromUtf8(gtfs::describe(written.error()))};
            }
            QStringList paths;
            for (const std::string& path : written.value()) {
                // Written paths are turned back into QStrings for the transfer list.
                paths.append(decodedName(path));
            }
            return {{}, paths, {}};
        },
        [this](Made made) {
            // The button is re-enabled whether the write succeeded or not, so a failed write can
            // be retried.
            create_->setEnabled(true);
            showProblem(made.problem);
            if (made.problem.isEmpty()) {
                emit filesWritten(made.paths);
                // Emits the written paths before the dialog closes with accept.
                accept();
            }
        },
        [this](const QString& what) {
            create_->setEnabled(true);
            showProblem(what);
        });
}

void GtfsImportDialog::showProblem(const QString& problem) {
    // An empty problem clears the label.
    problem_->setText(problem);
}

}  // namespace tavenmori
