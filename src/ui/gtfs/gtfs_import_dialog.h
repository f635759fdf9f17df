#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <atomic>
#include <memory>

#include "gtfs/feed.h"
#include "gtfs/stop_timetables.h"
#include "ui/shared/latest_job.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tavenmori {

// 「GTFSから作成…」: makes timetable files from a GTFS or GTFS-JP feed. The feed is read, the preview made
// and the files written off the window's thread; a progress bar follows the reading.
class GtfsImportDialog : public QDialog {
    Q_OBJECT
  public:
    explicit GtfsImportDialog(QWidget* parent);

    // What the person would choose; for the window's tests and its pictures.
    void readFeed(const QString& path);
    void setOutputFolder(const QString& folder);
    void setDates(QDate from, QDate to);
    void searchStops(const QString& text);
    void selectStop(int row);

  signals:
    void feedRead(bool ok);
    void previewShown();
    void filesWritten(const QStringList& paths);

  private:
    struct Loaded {
        std::shared_ptr<const gtfs::Feed> feed;
        QString problem;
    };
    struct Made {
        QString text;
        QStringList paths;
        QString problem;
    };

    void placeControls();
    void chooseArchive();
    void chooseFolder();
    void chooseOutput();
    void startReading();
    void listStops();
    void updatePreview();
    void write();
    gtfs::ImportOptions options() const;
    void showProblem(const QString& problem);

    QLineEdit* feedPath_ = nullptr;
    QPushButton* chooseArchive_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
    QPushButton* read_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* stops_ = nullptr;
    QLineEdit* output_ = nullptr;
    QPushButton* chooseOutput_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QCheckBox* holidays_ = nullptr;
    QCheckBox* byRoute_ = nullptr;
    QCheckBox* overwrite_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* create_ = nullptr;
    QTimer* progressTimer_ = nullptr;

    std::shared_ptr<const gtfs::Feed> feed_;
    std::shared_ptr<std::atomic<int>> stepsDone_ = std::make_shared<std::atomic<int>>(0);
    LatestJob<Loaded> reading_;
    LatestJob<Made> previewing_;
    LatestJob<Made> writing_;
};

}  // namespace tavenmori
