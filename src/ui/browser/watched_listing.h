#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "ui/browser/directory_watch.h"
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

    WatchedListing(QObject* owner, Listed listed, Refused refused, BeforeWatching beforeWatching = {})
        : listed_(std::move(listed)), refused_(std::move(refused)), watch_(std::move(beforeWatching)) {
        // Changes come in bursts, such as a copy of many files: they are read once, at most this long
        // after the first.
        constexpr std::chrono::milliseconds kBurst{50};
        changes_.setSingleShot(true);
        changes_.setInterval(kBurst);
        QObject::connect(&watch_, &DirectoryWatch::changed, owner, [this] {
            if (!changes_.isActive()) {
                changes_.start();
            }
        });
        QObject::connect(&changes_, &QTimer::timeout, owner, [this] {
            // A directory still being watched is read once it is.
            if (!readOnceWatched_) {
                read();
            }
        });
        QObject::connect(&watch_, &DirectoryWatch::watching, owner, [this](const QString& directory) {
            if (readOnceWatched_ && directory == wanted_.directory) {
                readOnceWatched_ = false;
                read();
            }
        });
    }

    // Lists `directory` with `read`, which the listing uses again whenever the directory changes.
    void list(const QString& directory, Read read) {
        wanted_ = {directory, std::move(read)};
        answered_ = false;
        changes_.stop();
        // Read once watched, so that no change between the two goes unseen.
        if (watch_.watches(directory)) {
            readOnceWatched_ = false;
            this->read();
            return;
        }
        readOnceWatched_ = true;
        watch_.watch(directory);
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
        readOnceWatched_ = false;
        watch_.watch(shown_.directory);
        refused_(refused, again);
    }

    LatestJob<std::optional<Listing>> jobs_;
    Listed listed_;
    Refused refused_;
    DirectoryWatch watch_;
    QTimer changes_;
    Request wanted_;
    Request shown_;
    bool answered_ = true;
    bool readOnceWatched_ = false;
};

}  // namespace tavenmori
