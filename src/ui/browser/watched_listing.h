#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "ui/shared/latest_job.h"

namespace tavenmori {

// The listing behind a list of one directory: read off the window's thread, the latest request alone
// shown, and read again whenever the directory changes. The owner keeps this as a member.
template <typename Listing>
class WatchedListing {
  public:
    // Reads the directory, safe on any thread; nothing when it cannot be read.
    using Read = std::function<std::optional<Listing>()>;
    // `again`: the directory shown already, read anew after it changed.
    using Listed = std::function<void(const QString& directory, Listing listing, bool again)>;
    // The directory cannot be read, and what is shown stays; `again` as above.
    using Refused = std::function<void(const QString& directory, bool again)>;

    WatchedListing(QObject* owner, Listed listed, Refused refused)
        : listed_(std::move(listed)), refused_(std::move(refused)) {
        // Changes come in bursts, such as a copy of many files: they are read once, at most this long
        // after the first.
        constexpr std::chrono::milliseconds kBurst{50};
        changes_.setSingleShot(true);
        changes_.setInterval(kBurst);
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, owner, [this] {
            if (!changes_.isActive()) {
                changes_.start();
            }
        });
        QObject::connect(&changes_, &QTimer::timeout, owner, [this] { read(); });
    }

    // Lists `directory` with `read`, which the listing uses again whenever the directory changes.
    void list(const QString& directory, Read read) {
        wanted_ = {directory, std::move(read)};
        answered_ = false;
        changes_.stop();
        // Watched from before the reading, so that no change between the two goes unseen.
        watch(directory);
        this->read();
    }

    // The directory whose listing was last handed over.
    QString directory() const { return shown_.directory; }

  private:
    struct Request {
        QString directory;
        Read read;
    };

    void read() {
        if (!wanted_.read) {
            return;
        }
        const bool again = answered_;
        jobs_.start(
            wanted_.read,
            [this, again](std::optional<Listing> listing) {
                answered_ = true;
                if (!listing) {
                    refuse(again);
                    return;
                }
                shown_ = wanted_;
                listed_(shown_.directory, std::move(*listing), again);
            },
            [this, again](const QString&) {
                answered_ = true;
                refuse(again);
            });
    }

    void refuse(bool again) {
        const QString refused = wanted_.directory;
        wanted_ = shown_;
        watch(shown_.directory);
        refused_(refused, again);
    }

    void watch(const QString& directory) {
        const QStringList watched = watcher_.directories();
        if (watched == QStringList{directory}) {
            return;
        }
        if (!watched.isEmpty()) {
            watcher_.removePaths(watched);
        }
        if (!directory.isEmpty()) {
            watcher_.addPath(directory);
        }
    }

    LatestJob<std::optional<Listing>> jobs_;
    Listed listed_;
    Refused refused_;
    QFileSystemWatcher watcher_;
    QTimer changes_;
    Request wanted_;
    Request shown_;
    bool answered_ = true;
};

}  // namespace tavenmori
