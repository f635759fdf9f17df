// Draws the pictures of the docs into a folder, without a display: the window with a few timetables in its
// transfer list, the preview of a sample timetable, the message box of a timetable error in a deep folder,
// those of a link server that is not there and of a connection lost during the upload, and the progress
// dialog over the window while a transfer sends its image.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <thread>
#include <utility>

#include "conversion/read_error.h"
#include "transfer/transfer_message.h"
#include "ui/file_list.h"
#include "ui/form1.h"
#include "ui/list_checker.h"
#include "ui/qt_message_sink.h"
#include "ui/timetable_preview.h"
#include "ui/transfer_progress_dialog.h"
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
const tavenmori::ReadError kTimetableError = {
    tavenmori::ReadErrorCode::NoMinute,
    "/home/hanako/時刻表/2024年春ダイヤ改正/北口バスターミナル/KITAGUCHI-TERMINAL-WEEKDAY.TBL", 12};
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
class SlowDevice : public tavenmori::DeviceLink {
  public:
    std::int16_t ConnectServer() override { return 1; }
    std::int16_t GetCommunicationState() override { return tavenmori::applet::kStateFree; }
    void SetJob(tavenmori::WindowHandle, const char*, const char*, std::int16_t) override {}
    void SetCommunicationState(std::int16_t) override {}
    void InitializeServer() override {}
    void BeginCommToApplet(const char*) override {
        bytes_ = 0;
        ++exchanges_;
    }
    void Send_1byteHexNumData(std::int16_t, std::uint8_t) override { ++bytes_; }
    void Send_2byteHexNumData(std::int16_t, std::int16_t) override { bytes_ += 2; }
    void PackData() override {}
    void SetReceiveMode(std::int16_t, const char*) override {}
    void StartCommunication() override {}
    std::int32_t GetServerStatus() override {
        if (exchanges_ == 1) {
            return tavenmori::link_status::kCompleted;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return tavenmori::link_status::kRunning;
    }
    void EndCommToApplet() override {}
    void Get_SWData(char (&reply)[tavenmori::kReplyBufferBytes]) override {
        std::copy(tavenmori::applet::kReplyOk.begin(), tavenmori::applet::kReplyOk.end(), reply);
    }
    void DisConnectServer() override {}
    std::optional<tavenmori::ExchangeProgress> exchangeProgress() const override {
        return tavenmori::ExchangeProgress{static_cast<std::size_t>(bytes_ * kShownShareTaken), bytes_};
    }

  private:
    std::size_t bytes_ = 0;
    int exchanges_ = 0;
};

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
    SlowDevice device;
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
    auto* preview =
        new tavenmori::TimetablePreview(sample, QStringLiteral("プレビュー — WEEKDAY.TBL"), &form);
    QEventLoop reading;
    QObject::connect(preview->findChild<QPlainTextEdit*>(), &QPlainTextEdit::textChanged, &reading,
                     &QEventLoop::quit);
    QTimer::singleShot(kWaitLimitMilliseconds, &reading, &QEventLoop::quit);
    preview->show();
    reading.exec();
    QApplication::processEvents();
    if (preview->findChild<QPlainTextEdit*>()->toPlainText().isEmpty()) {
        std::fprintf(stderr, "the preview did not read the sample timetable\n");
        return 1;
    }
    if (!save(*preview, output.filePath(QStringLiteral("timetable-preview.png")))) {
        return 1;
    }
    preview->close();

    using Kind = tavenmori::UploadOutcome::Kind;
    const std::pair<tavenmori::TransferMessage, QString> boxes[] = {
        {tavenmori::timetableErrorMessage(kTimetableError),
         QStringLiteral("message-box-timetable-error.png")},
        {tavenmori::uploadMessage({Kind::ConnectFailed, 0, {}}, kUpload),
         QStringLiteral("message-box-no-server.png")},
        {tavenmori::uploadMessage({Kind::TransferFailed, tavenmori::link_status::kConnectionLost, {}},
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
    return drawTransferProgress(folder, output) ? 0 : 1;
}
