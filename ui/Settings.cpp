/*
 * Resolves the two quillon.ini files and layers them: a read takes the user's file over the file
 * beside the program over the caller's default, and a write tries the user's file first. The
 * folder overrides live in function-local statics, so tests set them before any read. The
 * recent-database list and the connect timeout are built on TSettings, and database names are
 * converted to and from the local file-name encoding.
 */
#include "ui/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>

#include "ui/IniFile.h"

#include "schema/ShippedFile.h"

namespace quillon {

namespace {
// A function-local static is built on first use, so no static initialisation order matters.
QString& FolderOverride() {
    static QString folder;
    return folder;
}
QString& UserFolderOverride() {
    static QString folder;
    return folder;
}
// Index 0 gives "Recent1", so the slots run from Recent1 to Recent8.
QString RecentKey(int index) { return kRecentKey + QString::number(index + 1); }
}  // namespace

QString ProgramFolder() {
    if (!FolderOverride().isEmpty()) return FolderOverride();
    return QCoreApplication::applicationDirPath();
}

void SetProgramFolder(const QString& folder) { FolderOverride() = folder; }

QString SettingsFileName() { return QDir(ProgramFolder()).filePath("quillon.ini"); }

void SetUserSettingsFolder(const QString& folder) { UserFolderOverride() = folder; }

QString UserSettingsFileName() {
    const QString folder = !UserFolderOverride().isEmpty()
                               ? UserFolderOverride()
                               : QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(folder).filePath("quillon.ini");
}

QString TSettings::ReadString(const QString& key, const QString& defaultValue) const {
    // The shared value becomes the default of the user read: a key in both files gives the user's
    // value, a key only beside the program gives that one.
    const QString shared = TIniFile(SettingsFileName()).ReadString(kSystemSection, key, defaultValue);
    return TIniFile(UserSettingsFileName()).ReadString(kSystemSection, key, shared);
}

std::int32_t TSettings::ReadInteger(const QString& key, std::int32_t defaultValue) const {
    bool ok = false;
    // Empty or non-numeric text, such as "30s", fails toInt and yields the default.
    const int value = ReadString(key, QString()).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool TSettings::WriteString(const QString& key, const QString& value) const {
    const QString user = UserSettingsFileName();
    // Creates the configuration folder so a first write on a fresh account can succeed.
    QDir().mkpath(QFileInfo(user).absolutePath());
    // Short-circuit: the file beside the program is written only when the user's write fails.
    return TIniFile(user).WriteString(kSystemSection, key, value) ||
           TIniFile(SettingsFileName()).WriteString(kSystemSection, key, value);
}

QStringList TSettings::RecentDatabases() const {
    QStringList names;
    for (int i = 0; i < kRecentCount; ++i)
        if (const QString name = ReadString(RecentKey(i), QString()); !name.isEmpty()) names << name;
    return names;
}

bool TSettings::AddRecentDatabase(const QString& name) const {
    QStringList names = RecentDatabases();
    names.removeAll(name);
    names.prepend(name);
    bool written = true;
    // value(i) past the list's end is empty, clearing stale slots: recent A,B,C plus B writes
    // B,A,C and five empty keys, and a ninth name falls off.
    for (int i = 0; i < kRecentCount; ++i) written &= WriteString(RecentKey(i), names.value(i));
    return written;
}

int ConnectTimeoutSeconds() {
    const int seconds = TSettings().ReadInteger(kConnectTimeoutKey, kDefaultConnectTimeout);
    // Zero or a negative setting also falls back to the default of 30.
    return seconds > 0 ? seconds : kDefaultConnectTimeout;
}

QString DefaultConfigDbName() { return FromDbName(shipped::DefaultConfigDatabase(ToDbName(ProgramFolder()))); }

std::string ToDbName(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString FromDbName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

}  // namespace quillon
