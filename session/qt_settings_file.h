// The program's own Qt settings file, Quillon-ZEL.conf in the configuration
// folder: the trace options, the window's place, the chosen SSH folder and
// the kept file names. Qt's settings class opens its file itself, blocking
// on a named pipe, reading a device without end and writing through a link
// or over a device; so it only ever opens a private copy, and the file
// itself is read and replaced through the checked user-file calls. A file
// that is not a regular one of bounded size (a link, a named pipe, a
// device, a folder) is neither read nor written: a box names it once, and
// the program runs with the defaults.
#pragma once

#include <QString>
#include <QVariant>

#include <string>

// The file's bound: far more than the few keys it holds.
constexpr long long kQtSettingsFileLimit = 1024 * 1024;

std::string app_qt_settings_path();

// The value stored under key, or fallback.
QVariant app_setting(const QString &key, const QVariant &fallback = QVariant());
bool app_has_setting(const QString &key);
// Store or remove a key; false (traced) when the file was not written.
bool app_set_setting(const QString &key, const QVariant &value);
bool app_remove_setting(const QString &key);
// Sets (on) or clears bits of the integer stored under key, as the file holds
// it under the settings lock: the other bits, which another running program
// may have changed meanwhile, stay as they are there.
bool app_set_setting_bits(const QString &key, int bits, bool on);
