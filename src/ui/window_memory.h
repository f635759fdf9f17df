#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class QSettings;

namespace tavenmori {

class Form1;

// What the window keeps between runs.
struct RememberedWindow {
    // The folder File1 showed; empty when none is remembered.
    QString folder;
    // The window's size and place, as QWidget::saveGeometry gives them.
    QByteArray geometry;
    // The transfer list's rows in order: each file name's bytes and its directory text.
    std::vector<std::pair<QByteArray, QString>> rows;
};

// What an earlier run kept in `settings`; what is missing or damaged is left empty.
RememberedWindow recallWindow(QSettings& settings);
void keepWindow(QSettings& settings, const RememberedWindow& window);

// The user's settings of the window, in the platform's usual place (on Linux
// $XDG_CONFIG_HOME/tavenmori/tavenmori.conf, else ~/.config/tavenmori/tavenmori.conf).
std::shared_ptr<QSettings> userWindowSettings();

// Shows `form` as the last run left it, with `files` (those given to the program) added after the rows
// kept, and keeps its state in `settings` when the application quits.
void showAsLeft(Form1& form, const QStringList& files, std::shared_ptr<QSettings> settings);

}  // namespace tavenmori
