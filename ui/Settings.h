#pragma once
// Where the desktop program keeps its settings, and the names it reads and writes there.
#include <QString>
#include <QStringList>

#include <cstdint>

#include <string>

namespace quillon {

// The folder of the running program, without a trailing separator; tests may point it
// elsewhere.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// The user's own settings: quillon.ini in the user's configuration folder (tests may point
// the folder elsewhere).
QString UserSettingsFileName();
void SetUserSettingsFolder(const QString& folder);
// The settings beside the program, <program folder>/quillon.ini: what an administrator
// presets for every user, and where a user whose own file cannot be written keeps theirs.
QString SettingsFileName();

// The settings as the program reads and writes them: a key of the user's file, else of the
// file beside the program, else the default. Writes go to the user's file, or, when that
// cannot be written, to the file beside the program.
class TSettings {
public:
    QString ReadString(const QString& key, const QString& defaultValue) const;
    std::int32_t ReadInteger(const QString& key, std::int32_t defaultValue) const;
    // False when neither file can be written; FileName() then names the user's.
    bool WriteString(const QString& key, const QString& value) const;
    QString FileName() const { return UserSettingsFileName(); }

    // The databases connected last, the latest first.
    QStringList RecentDatabases() const;
    // Puts name first in the recent databases.
    bool AddRecentDatabase(const QString& name) const;
};
// The settings' ConnectTimeout when it is a positive number, else the default.
int ConnectTimeoutSeconds();

// <program folder>/Db/replcfg.gdb (an installed program: the installed one, when the
// program folder has none)
QString DefaultConfigDbName();

inline const QString kSystemSection = QStringLiteral("System");
inline const QString kDatabaseNameKey = QStringLiteral("DatabaseName");
inline const QString kConfigDbNameKey = QStringLiteral("ConfigDbName");
inline const QString kMasterIdKey = QStringLiteral("MasterId");
inline const QString kUserNameKey = QStringLiteral("UserName");
inline const QString kRecentKey = QStringLiteral("Recent");  // Recent1, Recent2, ...
inline constexpr int kRecentCount = 8;
// How long a connect waits for a database before it gives up, in seconds.
inline const QString kConnectTimeoutKey = QStringLiteral("ConnectTimeout");
inline constexpr int kDefaultConnectTimeout = 30;
// Window sizes and column widths: "<window>.Geometry", "<window>.<grid>".
inline const QString kGeometryKey = QStringLiteral("Geometry");

// Database names travel to the client library in the local file-name encoding.
std::string ToDbName(const QString& name);
QString FromDbName(const std::string& name);

}  // namespace quillon
