/*
 * Saves and restores the window's remembered folder, geometry and transfer-list rows through
 * QSettings. recallWindow reads them back and keepWindow rewrites them in full. showAsLeft recalls
 * the state into the form before showing it, and arranges for keepWindow to run when the
 * application is about to quit.
 */
#include "ui/window_memory.h"

#include <QCoreApplication>
#include <QSettings>

#include "ui/form1.h"

namespace tavenmori {

namespace {

const QString kFolderKey = QStringLiteral("window/folder");
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kRowsArray = QStringLiteral("rows");
const QString kRowNameKey = QStringLiteral("name");
const QString kRowDirectoryKey = QStringLiteral("directory");

}  // namespace

RememberedWindow recallWindow(QSettings& settings) {
    RememberedWindow window;
    window.folder = settings.value(kFolderKey).toString();
    window.geometry = settings.value(kGeometryKey).toByteArray();
    const int count = settings.beginReadArray(kRowsArray);
    // The max keeps a negative count from turning into a huge size_t reservation.
    window.rows.reserve(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QByteArray name = settings.value(kRowNameKey).toByteArray();
        const QString directory = settings.value(kRowDirectoryKey).toString();
        // A row lacking either key reads as empty and is dropped, so fewer rows can come back than
        // `count`.
        if (!name.isEmpty() && !directory.isEmpty()) {
            window.rows.emplace_back(name, directory);
        }
    }
    settings.endArray();
    return window;
}

void keepWindow(QSettings& settings, const RememberedWindow& window) {
    settings.setValue(kFolderKey, window.folder);
    settings.setValue(kGeometryKey, window.geometry);
    // Removing the array first keeps entries of a longer earlier list from staying behind under
    // higher indices.
    settings.remove(kRowsArray);
    settings.beginWriteArray(kRowsArray, static_cast<int>(window.rows.size()));
    int i = 0;
    for (const auto& [name, directory] : window.rows) {
        settings.setArrayIndex(i++);
        settings.setValue(kRowNameKey, name);
        settings.setValue(kRowDirectoryKey, directory);
    }
    settings.endArray();
    // Writes to storage at once, since this runs as the application is quitting.
    settings.sync();
}

std::shared_ptr<QSettings> userWindowSettings() {
    return std::make_shared<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QCoreApplication::organizationName(), QStringLiteral("tavenmori"));
}

void showAsLeft(Form1& form, const QStringList& files, std::shared_ptr<QSettings> settings) {
    form.recall(recallWindow(*settings));
    // The lambda's copy of the shared_ptr keeps the settings alive for the connection, and `form`
    // as the context object drops the connection when the form is destroyed, before `&form` could
    // dangle.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &form,
                     [&form, settings] { keepWindow(*settings, form.remembered()); });
    form.show();
    // Runs after recall has put the kept rows in place.
    form.addFiles(files);
}

}  // namespace tavenmori
