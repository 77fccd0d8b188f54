/*
 * Keeps settings in an INI file that is opened anew for each call, under one mutex. Reads look the
 * key up in a short-lived QSettings; writes change one and pass it to `save`, which flushes it and
 * logs a failure. Callers get no sign of a failed write.
 */
#include "platform/linux/qt/QtDefaults.h"

#include <QSettings>
#include <QString>

#include "kit/base/Log.h"
#include "platform/linux/xdg/XdgDirs.h"

namespace mirl::platform {
namespace {

QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// QSettings cannot be copied; returning it as a temporary builds it straight in the caller.
QSettings settingsAt(const std::filesystem::path& file) {
    return QSettings(QString::fromStdString(file.string()), QSettings::IniFormat);
}

/// Puts the change on disk now, rather than at some later moment.
void save(QSettings& settings, std::string_view key, const std::filesystem::path& file) {
    // `sync` must come before `status`, which would otherwise not yet tell of a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        log("settings").error("could not save the setting {} in {}", key, file.string());
}

}  // namespace

QtDefaults::QtDefaults() : QtDefaults(std::string_view("Mirlbeam")) {}

// Only works out the path; nothing is read or created here.
QtDefaults::QtDefaults(std::string_view program) : file_(xdg::configHome() / program / "settings.ini") {}

bool QtDefaults::boolean(std::string_view key) const {
    std::lock_guard lock(mutex_);
    // A missing key reads as false; `contains` tells it from a stored false.
    return settingsAt(file_).value(qtText(key), false).toBool();
}

void QtDefaults::setBoolean(std::string_view key, bool value) {
    std::lock_guard lock(mutex_);
    auto settings = settingsAt(file_);
    settings.setValue(qtText(key), value);
    save(settings, key, file_);
}

std::optional<std::string> QtDefaults::string(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto value = settingsAt(file_).value(qtText(key));
    // An absent key gives an invalid value, so a stored empty text still comes back as a text, not
    // as nothing.
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

void QtDefaults::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    auto settings = settingsAt(file_);
    settings.setValue(qtText(key), qtText(value));
    save(settings, key, file_);
}

bool QtDefaults::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return settingsAt(file_).contains(qtText(key));
}

void QtDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto settings = settingsAt(file_);
    settings.remove(qtText(key));
    save(settings, key, file_);
}

}  // namespace mirl::platform
