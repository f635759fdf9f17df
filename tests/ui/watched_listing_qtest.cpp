#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <optional>

#include "testing/held_call.h"
#include "testing/written_file.h"
#include "ui/browser/watched_listing.h"

namespace tavenmori {
namespace {

constexpr int kTimeoutMs = 5000;

// The listing is how many files the directory holds.
using Count = WatchedListing<int>;

Count::Read countOf(const QString& directory) {
    return [directory]() -> std::optional<int> {
        const QDir dir(directory);
        if (!dir.exists()) {
            return std::nullopt;
        }
        return static_cast<int>(dir.entryList(QDir::Files).size());
    };
}

class WatchedListingTest : public QObject {
    Q_OBJECT

  private slots:
    // Watching a directory is a system call that a mount that hangs holds. It is made off the window's
    // thread: while it is held the window's thread turns, another folder is listed and followed, and the
    // listing goes without waiting for it.
    void aWatchThatHangsHoldsNeitherTheWindowNorAnotherFolderNorTheEnd() {
        QTemporaryDir held;
        QTemporaryDir healthy;
        QVERIFY(held.isValid() && healthy.isValid());
        QVERIFY(test::writeFile(healthy.filePath(QStringLiteral("A.TBL")), "#A\r\n"));
        const auto call = std::make_shared<test::HeldCall>();
        QObject owner;
        QString listedDirectory;
        int listedCount = -1;
        bool listedAgain = false;
        auto listing = std::make_unique<Count>(
            &owner,
            [&](const QString& directory, int count, bool again) {
                listedDirectory = directory;
                listedCount = count;
                listedAgain = again;
            },
            [](const QString&, bool) {},
            [call, heldPath = held.path()](const QString& directory) {
                if (directory == heldPath) {
                    call->hold();
                }
            });

        listing->list(held.path(), countOf(held.path()));
        QVERIFY(call->heldElsewhereWhileThisThreadTurns(kTimeoutMs));
        const QPointer<QThread> firstHeld(call->heldOn());
        QCOMPARE(listedCount, -1);

        listing->list(healthy.path(), countOf(healthy.path()));
        QTRY_COMPARE_WITH_TIMEOUT(listedDirectory, healthy.path(), kTimeoutMs);
        QCOMPARE(listedCount, 1);
        QVERIFY(!listedAgain);
        QVERIFY(test::writeFile(healthy.filePath(QStringLiteral("B.TBL")), "#B\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(listedCount, 2, kTimeoutMs);
        QVERIFY(listedAgain);

        // Back to the folder that hangs, and the listing goes while that watch is held.
        listing->list(held.path(), countOf(held.path()));
        QTRY_VERIFY_WITH_TIMEOUT(call->heldOn() != firstHeld, kTimeoutMs);
        const QPointer<QThread> secondHeld(call->heldOn());
        listing.reset();
        QVERIFY(!call->returned());
        call->release();
        // The threads left behind end once their watches are let go, and go.
        QTRY_VERIFY_WITH_TIMEOUT(firstHeld.isNull() && secondHeld.isNull(), kTimeoutMs);
        QCOMPARE(listedDirectory, healthy.path());
    }
};

}  // namespace
}  // namespace tavenmori

QTEST_MAIN(tavenmori::WatchedListingTest)
#include "watched_listing_qtest.moc"
