#pragma once
// A settings file in the INI layout: "[Section]" lines, "Key=Value" lines, ';' comments.
// Each call opens the file, reads or rewrites it, and closes it at once.
//
// Values come back exactly as they were written: blanks, backslashes, ';' and '=' are
// kept. A value with blanks at either end, or one that begins and ends with a double
// quote, is written inside double quotes, which reading removes again. The file is in
// the WIN1251 code page (CR LF or LF line ends); text that WIN1251 cannot hold makes the
// writer switch the file to UTF-8, marked by a byte-order mark that the reader honours.
// Section and key names are compared without regard to letter case.
#include <QString>

#include <cstdint>

class TIniFile {
public:
    explicit TIniFile(QString fileName) : FFileName(std::move(fileName)) {}
    const QString& FileName() const { return FFileName; }

    // A missing, unreadable or empty file, or a missing section or key, gives the default.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // A value that is not a 32-bit integer counts as absent.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const;

    // Creates the file or rewrites it with the key set, keeping every other line.
    // False when the file cannot be written. A value holding a line break is refused
    // (std::invalid_argument): the layout cannot keep it.
    bool WriteString(const QString& section, const QString& key, const QString& value) const;

private:
    QString FFileName;
};
