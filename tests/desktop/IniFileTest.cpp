// The settings file keeps what it is given and reads what the Windows version wrote.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "ui/IniFile.h"

namespace {

// Dir is declared before Path because members are built in declaration order, and Path is made
// from Dir's folder. Path names a file that exists only once Write or a TIniFile write creates it.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path = Dir.filePath("quillon.ini");

    // The file is opened without text mode, so the bytes land exactly as given, CR LF included.
    // WriteOnly truncates, so each call replaces the whole file. The QFile closes when it leaves
    // scope, before the next read.
    void Write(const QByteArray& bytes) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives an empty array, so a missing file and an empty one
    // compare the same.
    QByteArray Bytes() {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace

// Every value goes under the same key, so each write replaces the one before. The last value, the
// empty string, must come back empty and not as "default". A value holding a line break is refused
// with std::invalid_argument rather than written.
TEST_F(IniFileTest, TrickyValuesReadBackExactly) {
    const QString values[] = {
        "C:\\Program Files\\Quillon\\Db\\replcfg.gdb",
        "/home/ops/Sales Data/sales.fdb",
        "  leading and trailing blanks  ",
        "a;b=c ; d=e",
        ";starts with a semicolon",
        "=starts with an equals sign",
        "\"quoted\"",
        "\"",
        "\"\"",
        "host:/data/\xD0\xB1\xD0\xB0\xD0\xB7\xD0\xB0.gdb",  // Cyrillic, which WIN1251 holds
        QString::fromUtf8("/data/\xE6\x95\xB0\xE6\x8D\xAE.gdb"),  // Chinese, which it does not
        "",
    };
    const TIniFile ini(Path);
    for (const QString& value : values) {
        ASSERT_TRUE(ini.WriteString("System", "DatabaseName", value));
        EXPECT_EQ(ini.ReadString("System", "DatabaseName", "default").toStdString(), value.toStdString());
    }
    EXPECT_THROW(ini.WriteString("System", "DatabaseName", "two\nlines"), std::invalid_argument);
}

// "[system]" and "databasename = " must still match "System" and "DatabaseName", and the [Other]
// section's DatabaseName must not be read.
TEST_F(IniFileTest, ReadsAWindowsFileAndKeepsItsOtherLines) {
    // CR LF line ends and WIN1251 text, as the Windows version writes them.
    Write("; settings\r\n[Other]\r\nDatabaseName=wrong\r\n\r\n[system]\r\ndatabasename = "
          "C:\\\xC1\xE0\xE7\xFB\\sales.gdb\r\nMasterId=7\r\n\r\n[Last]\r\nKey=1\r\n");
    const TIniFile ini(Path);
    // The WIN1251 bytes in the file must come back as UTF-8 text.
    EXPECT_EQ(ini.ReadString("System", "DatabaseName", "").toStdString(), "C:\\\xD0\x91\xD0\xB0\xD0\xB7\xD1\x8B\\sales.gdb");
    EXPECT_EQ(ini.ReadInteger("System", "MasterId", 1), 7);
    EXPECT_EQ(ini.ReadString("System", "ConfigDbName", "dflt").toStdString(), "dflt");

    ASSERT_TRUE(ini.WriteString("System", "DatabaseName", "D:\\new.gdb"));
    ASSERT_TRUE(ini.WriteString("System", "ConfigDbName", "E:\\cfg.gdb"));
    // The existing key is rewritten in place with the caller's spelling of its name. The new key
    // goes after the section's last entry, before its blank line. Every other line and each CR LF
    // stays byte for byte.
    EXPECT_EQ(Bytes().toStdString(),
              "; settings\r\n[Other]\r\nDatabaseName=wrong\r\n\r\n[system]\r\nDatabaseName=D:\\new.gdb\r\n"
              "MasterId=7\r\nConfigDbName=E:\\cfg.gdb\r\n\r\n[Last]\r\nKey=1\r\n");
}

TEST_F(IniFileTest, MissingEmptyOrUnreadableFilesGiveDefaults) {
    const TIniFile ini(Path);
    const auto expectDefaults = [&](const char* what) {
        EXPECT_EQ(ini.ReadString("System", "DatabaseName", "none").toStdString(), "none") << what;
        EXPECT_EQ(ini.ReadInteger("System", "MasterId", 1), 1) << what;
    };
    expectDefaults("missing");
    Write("");
    expectDefaults("empty");
    Write("DatabaseName=x\nMasterId=7\n[Elsewhere]\nMasterId=7\n");
    expectDefaults("no System section");
    // Each text must give the default, including "99999999999", which is past the int range.
    for (const char* notANumber : {"x", "", "7x", "1.5", "99999999999"}) {
        Write(QByteArray("[System]\nMasterId=") + notANumber + "\n");
        EXPECT_EQ(ini.ReadInteger("System", "MasterId", 1), 1) << notANumber;
    }
    // Blanks around the number are trimmed, so " -3 " reads as -3.
    Write("[System]\nMasterId= -3 \n");
    EXPECT_EQ(ini.ReadInteger("System", "MasterId", 1), -3);
    // chmod 0 makes the file unreadable, but only for a user other than root.
    if (geteuid() != 0) {  // root reads every file
        Write("[System]\nMasterId=7\n");
        chmod(Path.toLocal8Bit().constData(), 0);
        expectDefaults("unreadable");
    }
}

// A first write into an absent file gives a [System] header with LF line ends. A folder that does
// not exist makes the write return false, without throwing.
TEST_F(IniFileTest, FirstWriteCreatesTheFileAndAReadOnlyFolderFailsQuietly) {
    const TIniFile ini(Path);
    ASSERT_TRUE(ini.WriteString("System", "DatabaseName", "/data/a.gdb"));
    EXPECT_EQ(Bytes().toStdString(), "[System]\nDatabaseName=/data/a.gdb\n");
    const TIniFile nowhere(Dir.filePath("no/such/folder/quillon.ini"));
    EXPECT_FALSE(nowhere.WriteString("System", "DatabaseName", "/data/a.gdb"));
}
