// Draws the pictures of the docs into a folder, without a display: the window with a few timetables in its
// transfer list, the preview of a sample timetable, the message box of a timetable error in a deep folder,
// those of a link server that is not there and of a connection lost during the upload, and the progress
// dialog over the window while a transfer sends its image, and the dialog that makes timetables from a GTFS
// feed.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/timetable_error.h"
#include "testing/scripted_device_link.h"
#include "transfer/transfer_message.h"
#include "ui/browser/file_list.h"
#include "ui/form1.h"
#include "ui/gtfs/gtfs_import_dialog.h"
#include "ui/preview/timetable_preview.h"
#include "ui/preview/wrapped_lines_view.h"
#include "ui/transfer/qt_message_sink.h"
#include "ui/transfer/transfer_progress_dialog.h"
#include "ui/transfer_list/list_checker.h"
#include "upload/applet_protocol.h"
#include "upload/socket_device_link.h"

namespace {

constexpr const char* kTimetables[] = {"EKIMAE.TBL", "HIGASHI.TBL", "KITA.TBL", "MINAMI.TBL", "NISHI.TBL"};
constexpr int kListed[] = {0, 2, 3};
constexpr char kContent[] = "#Ekimae\r\na:Rapid\r\n6:05 15 a28 45\r\n[SAT][HOL]\r\n7:10 40\r\n";
// The lists, the checks and the preview read files off the window's thread; this long at most.
constexpr int kWaitLimitMilliseconds = 10000;
// One listed file has a mark with no minute after it, for the rows to show the error mark.
constexpr int kMalformed = 3;
constexpr char kMalformedContent[] = "#Minami\r\n6:05 15 a\r\n";
// And one has a warning, a separator typed between its minutes, for the rows to show the third mark.
constexpr int kWarned = 2;
constexpr char kWarnedContent[] = "#Kita\r\n6:05 15,30 45\r\n";

// A fixed path, so that the picture stays the same from one drawing to the next.
const tavenmori::TimetableError kTimetableError = {
    tavenmori::TimetableErrorCode::NoMinute,
    "/home/hanako/時刻表/2024年春ダイヤ改正/北口バスターミナル/KITAGUCHI-TERMINAL-WEEKDAY.TBL", 12};
// What the check of the other listed files knows, told in the same box: another malformed file, and the
// files that read too large for the image.
const tavenmori::ListCheck kOtherProblems = {
    .files = {{.imageBytes = 12000},
              {.error = tavenmori::TimetableError{.code = tavenmori::TimetableErrorCode::MinuteAboveLimit,
                                                  .path = "/home/hanako/時刻表/2024年春ダイヤ改正/南口/"
                                                          "MINAMIGUCHI-HOLIDAY.TBL",
                                                  .line = 7,
                                                  .value = 75,
                                                  .digits = "75"}},
              {.imageBytes = 8424}},
    .imageBytes = 20425};
const tavenmori::UploadContext kUpload = {.endpoint = "/run/user/1000/quorvel/link.sock"};

// How long the picture of a transfer waits for the dialog to show it sending.
constexpr int kTransferShownWithinMs = 10000;
constexpr double kShownShareTaken = 0.6;

bool save(const QPixmap& picture, const QString& path) {
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool save(QWidget& widget, const QString& path) {
    return save(widget.grab(), path);
}

// A device that accepts the announce and then takes the image slowly: it tells that a share of the data
// exchange is in and goes no further, until the transfer is stopped.
void takeTheImageSlowly(tavenmori::test::ScriptedDeviceLink& device) {
    using namespace tavenmori;
    device.communicationState = applet::kStateFree;
    device.exchanges = {{link_status::kCompleted}, {link_status::kRunning}};
    device.replies = {std::string(applet::kReplyOk)};
    device.onCall = [&device, exchangeStart = std::size_t{0}](const std::string& call) mutable {
        if (call.starts_with("BeginCommToApplet(")) {
            exchangeStart = device.packets.size();
        } else if (call == "StartCommunication()") {
            const std::size_t bytes = device.bytesFrom(exchangeStart).size();
            device.progress = ExchangeProgress{static_cast<std::size_t>(bytes * kShownShareTaken), bytes};
        } else if (call.starts_with("GetServerStatus()")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
}

class NoMessages : public tavenmori::MessageSink {
  public:
    void show(const tavenmori::TransferMessage&) override { shown = true; }
    bool shown = false;
};

bool processEventsUntil(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > kTransferShownWithinMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The window, its controls resting, under the progress dialog where the dialog stands over it.
QPixmap windowUnderDialog(QWidget& window, QWidget& dialog) {
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    const QPoint at = dialog.geometry().topLeft() - window.geometry().topLeft();
    painter.drawPixmap(at, dialog.grab());
    painter.setPen(window.palette().color(QPalette::Shadow));
    painter.drawRect(QRect(at, dialog.size()).adjusted(-1, -1, 0, 0));
    return picture;
}

// Lists the timetables of `folder` in the window and starts a transfer to a device that takes its time;
// draws the window once the dialog shows it sending, then stops it.
bool drawTransferProgress(const QString& folder, const QDir& output) {
    tavenmori::test::ScriptedDeviceLink device;
    takeTheImageSlowly(device);
    NoMessages messages;
    tavenmori::Form1 form(device, messages, folder);
    auto* files = form.findChild<QListWidget*>(QStringLiteral("File1"));
    if (!processEventsUntil([&] { return files->count() > 0; })) {
        std::fprintf(stderr, "the file list did not fill\n");
        return false;
    }
    files->selectAll();
    // The malformed one would end the transfer before it sends anything.
    for (QListWidgetItem* item : files->findItems(QLatin1String(kTimetables[kMalformed]), Qt::MatchExactly)) {
        item->setSelected(false);
    }
    form.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    files->clearSelection();
    form.show();
    form.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    auto* dialog =
        form.findChild<tavenmori::TransferProgressDialog*>(QStringLiteral("TransferProgressDialog"));
    auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("Progress"));
    if (!processEventsUntil([&] { return dialog->isVisible() && bar->value() > 0; })) {
        std::fprintf(stderr, "the progress dialog did not show the transfer sending\n");
        return false;
    }
    const bool saved =
        save(windowUnderDialog(form, *dialog), output.filePath(QStringLiteral("transfer-progress.png")));
    dialog->findChild<QPushButton*>(QStringLiteral("Stop"))->click();
    return processEventsUntil([&] { return messages.shown; }) && saved;
}

// A small GTFS-JP feed of one bus stop served by three routes, for the picture of the import dialog.
constexpr std::pair<const char*, const char*> kGtfsFeed[] = {
    {"stops.txt",
     "stop_id,stop_code,stop_name,platform_code,parent_station,location_type\n"
     "100,,森駅前,,,1\n100_1,1001,森駅前,1,100,0\n100_2,1002,森駅前,2,100,0\n"
     "200,2001,森ヶ丘団地,,,0\n300,3001,森ヶ丘一丁目,,,0\n"},
    {"routes.txt",
     "route_id,route_short_name,route_long_name,route_type\nR1,森01,,3\nR2,森02,,3\nR3,,急行線,3\n"},
    {"calendar.txt",
     "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
     "WK,1,1,1,1,1,0,0,20260101,20271231\nSA,0,0,0,0,0,1,0,20260101,20271231\n"
     "HO,0,0,0,0,0,0,1,20260101,20271231\n"},
    {"translations.txt",
     "trans_id,lang,translation\n森駅前,ja-Hrkt,もりえきまえ\n森ヶ丘団地,ja-Hrkt,もりがおかだんち\n"
     "森ヶ丘一丁目,ja-Hrkt,もりがおかいっちょうめ\n"},
};

// trips.txt and stop_times.txt of that feed: departures from 森駅前 1 every 15 to 30 minutes.
std::pair<std::string, std::string> gtfsTrips() {
    std::string trips = "route_id,service_id,trip_id,trip_headsign,jp_trip_desc,jp_trip_desc_symbol\n";
    std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    int number = 0;
    for (const auto& [service, headway] : {std::pair{"WK", 15}, std::pair{"SA", 20}, std::pair{"HO", 30}}) {
        for (int minute = 6 * 60; minute < 24 * 60 + 20; minute += headway) {
            const int route = number % 5 == 4 ? 3 : 1 + number % 5 % 2;
            const std::string id = "T" + std::to_string(++number);
            trips += "R" + std::to_string(route) + "," + service + "," + id + "," +
                     (route == 2 ? "森ヶ丘一丁目" : "森ヶ丘団地") + "," + (route == 3 ? "快速,K" : ",") +
                     "\n";
            for (int call = 0; call < 2; ++call) {
                const int at = minute + call * 12;
                char clock[32];
                std::snprintf(clock, sizeof clock, "%02d:%02d:00", at / 60, at % 60);
                times += id + "," + clock + "," + clock + "," +
                         (call == 0    ? "100_1"
                          : route == 2 ? "300"
                                       : "200") +
                         "," + std::to_string(call + 1) + "\n";
            }
        }
    }
    return {trips, times};
}

// The import dialog over the window, its feed read, 森駅前 found by its yomigana and its file previewed.
bool drawGtfsImport(const QString& folder, const QDir& output) {
    const QString feed = folder + QStringLiteral("/gtfs");
    QDir().mkpath(feed);
    std::vector<std::pair<std::string, std::string>> files(std::begin(kGtfsFeed), std::end(kGtfsFeed));
    const auto [trips, times] = gtfsTrips();
    files.emplace_back("trips.txt", trips);
    files.emplace_back("stop_times.txt", times);
    for (const auto& [name, content] : files) {
        QFile file(feed + u'/' + QString::fromStdString(name));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(content.data(), static_cast<qint64>(content.size())) < 0) {
            std::fprintf(stderr, "cannot write the feed\n");
            return false;
        }
    }
    NoMessages messages;
    tavenmori::test::ScriptedDeviceLink device;
    tavenmori::Form1 form(device, messages, folder);
    form.show();
    auto* dialog = new tavenmori::GtfsImportDialog(&form);
    bool read = false;
    bool previewed = false;
    QObject::connect(dialog, &tavenmori::GtfsImportDialog::feedRead, [&read](bool) { read = true; });
    QObject::connect(dialog, &tavenmori::GtfsImportDialog::previewShown, [&previewed] { previewed = true; });
    dialog->show();
    dialog->setOutputFolder(QStringLiteral("/home/hanako/時刻表"));
    dialog->setDates(QDate(2027, 4, 1), QDate(2027, 4, 28));
    dialog->readFeed(QStringLiteral("%1").arg(feed));
    if (!processEventsUntil([&] { return read; })) {
        std::fprintf(stderr, "the import dialog did not read the feed\n");
        return false;
    }
    dialog->searchStops(QStringLiteral("もりえき"));
    dialog->selectStop(1);
    if (!processEventsUntil([&] { return previewed; })) {
        std::fprintf(stderr, "the import dialog did not preview the stop\n");
        return false;
    }
    QApplication::processEvents();
    return save(*dialog, output.filePath(QStringLiteral("gtfs-import-dialog.png")));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tavenmori::kApplicationTitle));

    const QDir output(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/tavenmori-XXXXXX"));
    const QString folder = scratch.path() + QStringLiteral("/時刻表");
    if (!output.mkpath(QStringLiteral(".")) || !scratch.isValid() || !QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make the output folder or a folder of timetables\n");
        return 1;
    }
    for (int index = 0; index < static_cast<int>(std::size(kTimetables)); ++index) {
        QFile file(folder + u'/' + QLatin1String(kTimetables[index]));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(index == kMalformed ? kMalformedContent
                                           : (index == kWarned ? kWarnedContent : kContent)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", kTimetables[index]);
            return 1;
        }
    }

    tavenmori::SocketDeviceLink link;
    tavenmori::QtMessageSink messages;
    tavenmori::Form1 form(link, messages, folder);
    messages.setWindow(&form);
    auto* files = form.findChild<tavenmori::FileList*>(QStringLiteral("File1"));
    auto* add = form.findChild<QPushButton*>(QStringLiteral("Command2"));
    QEventLoop listing;
    QObject::connect(files, &tavenmori::FileList::directoryListed, &listing, &QEventLoop::quit);
    QTimer::singleShot(kWaitLimitMilliseconds, &listing, &QEventLoop::quit);
    listing.exec();
    if (files->count() != static_cast<int>(std::size(kTimetables))) {
        std::fprintf(stderr, "File1 did not list the folder of timetables\n");
        return 1;
    }
    for (int row : kListed) {
        files->item(row)->setSelected(true);
    }
    // The rows are checked off the window's thread: the picture waits for their marks and the meter.
    QEventLoop checking;
    QObject::connect(form.findChild<tavenmori::ListChecker*>(), &tavenmori::ListChecker::checked, &checking,
                     &QEventLoop::quit);
    QTimer::singleShot(kWaitLimitMilliseconds, &checking, &QEventLoop::quit);
    add->click();
    checking.exec();
    files->clearSelection();
    files->setCurrentRow(kListed[0], QItemSelectionModel::NoUpdate);
    form.show();
    QApplication::processEvents();
    if (!save(form, output.filePath(QStringLiteral("tavenmori-window.png")))) {
        return 1;
    }

    const tavenmori::TransferList sample = {{"WEEKDAY.TBL", TAVENMORI_SAMPLES_DIR "/"}};
    auto* preview = new tavenmori::TimetablePreview(sample, tavenmori::PreviewScope::Row, &form);
    QEventLoop reading;
    QObject::connect(preview->findChild<tavenmori::WrappedLinesView*>(),
                     &tavenmori::WrappedLinesView::linesChanged, &reading, &QEventLoop::quit);
    QTimer::singleShot(kWaitLimitMilliseconds, &reading, &QEventLoop::quit);
    preview->show();
    reading.exec();
    QApplication::processEvents();
    if (preview->findChild<tavenmori::WrappedLinesView*>()->lines().isEmpty()) {
        std::fprintf(stderr, "the preview did not read the sample timetable\n");
        return 1;
    }
    if (!save(*preview, output.filePath(QStringLiteral("timetable-preview.png")))) {
        return 1;
    }
    preview->close();

    using Kind = tavenmori::UploadOutcome::Kind;
    const std::pair<tavenmori::TransferMessage, QString> boxes[] = {
        {tavenmori::timetableErrorMessage(kTimetableError, kOtherProblems),
         QStringLiteral("message-box-timetable-error.png")},
        {tavenmori::uploadMessage(
             {.kind = Kind::ConnectFailed,
              .problem = tavenmori::LinkProblem{.code = tavenmori::LinkProblem::Code::CannotConnect,
                                                .error = ENOENT}},
             kUpload),
         QStringLiteral("message-box-no-server.png")},
        {tavenmori::uploadMessage(
             {.kind = Kind::TransferFailed,
              .status = tavenmori::link_status::kConnectionLost,
              .problem = tavenmori::LinkProblem{.code = tavenmori::LinkProblem::Code::ConnectionLost}},
             kUpload),
         QStringLiteral("message-box-connection-lost.png")},
    };
    for (const auto& [message, file] : boxes) {
        const auto box = tavenmori::QtMessageSink::makeBox(message, &form);
        box->show();
        QApplication::processEvents();
        if (!save(*box, output.filePath(file))) {
            return 1;
        }
    }
    form.hide();
    return drawTransferProgress(folder, output) && drawGtfsImport(folder, output) ? 0 : 1;
}
