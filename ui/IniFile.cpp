/*
 * Reads and rewrites INI settings text held as a list of lines. Load decodes the whole file,
 * splits it and remembers its line end. ReadString walks the lines, tracking whether the current
 * section matches. WriteString edits the line list in place and writes it back through a save
 * file, so each call rereads the file and no state is kept between calls.
 */
#include "ui/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace {

// A file starting with these bytes is decoded as UTF-8 without them; the writer puts them in front
// only when the windows-1251 encoder fails.
const QByteArray kUtf8Mark("\xEF\xBB\xBF");

struct TIniText {
    QStringList Lines;
    QString LineEnd = "\n";
};

TIniText Load(const QString& fileName) {
    TIniText text;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return text;
    QByteArray bytes = file.readAll();
    QString decoded;
    if (bytes.startsWith(kUtf8Mark)) {
        decoded = QString::fromUtf8(bytes.mid(kUtf8Mark.size()));
    } else {
        QStringDecoder fromWin1251("windows-1251");
        decoded = fromWin1251(bytes);
    }
    // One CR LF anywhere makes CR LF the end used on rewrite; all are folded to LF so the split
    // sees one separator.
    if (decoded.contains("\r\n")) text.LineEnd = "\r\n";
    decoded.replace("\r\n", "\n");
    text.Lines = decoded.split('\n');
    // The final line end leaves an empty last piece. Dropping it keeps a rewrite, which appends
    // one line end, from adding a blank line each time.
    if (!text.Lines.isEmpty() && text.Lines.last().isEmpty()) text.Lines.removeLast();
    return text;
}

std::optional<QString> SectionName(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith('[') && t.endsWith(']')) return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

bool IsKeyLine(const QString& line, const QString& key, QString* value = nullptr) {
    const QString t = line.trimmed();
    if (t.startsWith(';')) return false;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return false;
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        // Exactly one pair of surrounding double quotes is stripped, undoing Encoded: a value
        // stored inside two nested quote pairs reads back with one pair.
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}

QString Encoded(const QString& value) {
    // Quoting is needed where trimming on read would lose edge blanks or strip quotes that belong
    // to the value: " a" is stored quoted and reads back with its leading blank.
    const bool edgeBlank = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    const bool quoted = value.size() >= 2 && value.startsWith('"') && value.endsWith('"');
    return edgeBlank || quoted ? '"' + value + '"' : value;
}

}  // namespace

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    bool inSection = false;
    for (const QString& line : Load(FFileName).Lines) {
        if (const auto name = SectionName(line)) {
            // A later section with the same name switches matching on again, so the first matching
            // key in any such section wins.
            inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && IsKeyLine(line, key, &value)) return value;
    }
    return defaultValue;
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const {
    bool ok = false;
    const int value = ReadString(section, key, QString()).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) const {
    if (value.contains('\n') || value.contains('\r'))
        throw std::invalid_argument("A settings value cannot hold a line break");
    TIniText text = Load(FFileName);
    const QString line = key + '=' + Encoded(value);
    qsizetype sectionAt = -1, insertAt = -1;
    bool done = false;
    for (qsizetype i = 0; i < text.Lines.size() && !done; ++i) {
        if (const auto name = SectionName(text.Lines[i])) {
            if (sectionAt >= 0) break;  // the next section begins
            if (name->compare(section, Qt::CaseInsensitive) == 0) sectionAt = insertAt = i;
        } else if (sectionAt >= 0 && !text.Lines[i].trimmed().isEmpty()) {
            if (IsKeyLine(text.Lines[i], key)) {
                text.Lines[i] = line;
                done = true;
            }
            // insertAt follows the last non-blank line of the section, so a new key lands before
            // the blank lines that separate sections: with [A], x=1, blank, [B], a new y goes
            // right after x=1.
            insertAt = i;
        }
    }
    if (!done) {
        if (sectionAt >= 0) {
            text.Lines.insert(insertAt + 1, line);
        } else {
            if (!text.Lines.isEmpty() && !text.Lines.last().trimmed().isEmpty()) text.Lines << QString();
            text.Lines << '[' + section + ']' << line;
        }
    }
    const QString all = text.Lines.join(text.LineEnd) + text.LineEnd;
    QStringEncoder toWin1251("windows-1251", QStringEncoder::Flag::Stateless);
    QByteArray bytes = toWin1251(all);
    // The whole file switches to UTF-8 with the mark, which Load honours on the next read.
    if (toWin1251.hasError()) bytes = kUtf8Mark + all.toUtf8();
    QSaveFile file(FFileName);
    file.setDirectWriteFallback(true);  // a writable file in a read-only folder
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}
