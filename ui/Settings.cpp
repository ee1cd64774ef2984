#include "ui/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "schema/ShippedFile.h"

namespace quillon {

namespace {
QString& FolderOverride() {
    static QString folder;
    return folder;
}
}  // namespace

QString ProgramFolder() {
    if (!FolderOverride().isEmpty()) return FolderOverride();
    return QCoreApplication::applicationDirPath();
}

void SetProgramFolder(const QString& folder) { FolderOverride() = folder; }

QString SettingsFileName() { return QDir(ProgramFolder()).filePath("quillon.ini"); }

QString DefaultConfigDbName() { return FromDbName(shipped::DefaultConfigDatabase(ToDbName(ProgramFolder()))); }

std::string ToDbName(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString FromDbName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

}  // namespace quillon
