#pragma once
// Where the desktop program keeps its settings, and the names it reads and writes there.
#include <QString>

#include <string>

namespace quillon {

// The folder of the running program, without a trailing separator; tests may point it
// elsewhere.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// <program folder>/quillon.ini
QString SettingsFileName();
// <program folder>/Db/replcfg.gdb, else the installation's share/quillon/replcfg.gdb
QString DefaultConfigDbName();

inline const QString kSystemSection = QStringLiteral("System");
inline const QString kDatabaseNameKey = QStringLiteral("DatabaseName");
inline const QString kConfigDbNameKey = QStringLiteral("ConfigDbName");
inline const QString kMasterIdKey = QStringLiteral("MasterId");

// Database names travel to the client library in the local file-name encoding.
std::string ToDbName(const QString& name);
QString FromDbName(const std::string& name);

}  // namespace quillon
