/*
 * Turns batch-mode arguments into TBatchOptions. Each argument is a dash or slash, a two-letter
 * code of any case, and a value. ParseBatchArguments also decides whether enough was given for a
 * job to run. NoDisplay tells whether a display is available.
 */
#include "ui/CommandLine.h"

#include <QtGlobal>

#include "ui/Operations.h"

namespace quillon {

// The message box turns each "\n\r" into a single line break.
const char* const kUsageText =
    "USAGE:  Replicator.exe /ex(Export) {/im(Import)}\n\r"
    "               /us<User name>\n\r"
    "               /pw<Password>\n\r"
    "               /id<Item id>\n\r"
    "               [/db<Database name>]\n\r"
    "               [/cb<Configuration database name>]\n\r"
    "               [/fr<Result file name>]\n\r"
    "               [/so<Start operation>]";

namespace {

// An option's value: the argument from its fourth character on, with the quote rule.
QString OptionValue(const QString& argument) {
    // Skips the lead character and the two-letter code.
    QString value = argument.mid(3);
    // From the first quote on, any text before it is dropped, along with the quote and a closing
    // final quote. For example, /fr"out file.log" gives out file.log, /frx"y" gives y, and an
    // unclosed /fr"a gives a.
    const qsizetype quote = value.indexOf('"');
    if (quote < 0) return value;
    value = value.mid(quote);
    const bool closed = value.size() >= 2 && value.endsWith('"');
    value.remove(0, 1);
    if (closed) value.chop(1);
    return value;
}

}  // namespace

bool ParseBatchArguments(const QStringList& arguments, const QString& dbPreset, const QString& cfgPreset,
                         TBatchOptions& options) {
    // Resets every field, so nothing carries over from an earlier call. The presets then seed the
    // two names.
    options = TBatchOptions{};
    options.DbName = dbPreset;
    options.CfgName = cfgPreset;
    for (const QString& argument : arguments) {
        // One argument without a lead dash or slash rejects the whole line. Unknown codes, or one
        // too short like "/e", are passed over.
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) return false;
        const QString value = OptionValue(argument);
        const QString code = argument.mid(1, 2).toUpper();
        if (code == "FR") {
            options.ResultFileName = value;
        } else if (code == "CB") {
            options.CfgName = value;
            options.CfgNameGiven = true;
        } else if (code == "DB") {
            options.DbName = value;
        } else if (code == "ID") {
            const auto id = quillon::ToInt32(value);
            // A value that does not convert ends parsing with false. An id of 0 converts but fails
            // the final check.
            if (!id) return false;
            options.ItemId = *id;
        } else if (code == "SO") {
            const auto start = quillon::ToInt32(value);
            if (!start) return false;
            options.StartOp = *start;
        } else if (code == "US") {
            options.UserName = value;
        } else if (code == "PW") {
            options.Password = value;
        } else if (code == "IM") {
            options.Mode = "i";
        } else if (code == "EX") {
            options.Mode = "e";
        }
    }
    // Later arguments override earlier ones, so /im then /ex exports. The presets count as names
    // given.
    return !options.Mode.isEmpty() && options.ItemId != 0 && !options.DbName.isEmpty() &&
           !options.CfgName.isEmpty() && !options.UserName.isEmpty() && !options.Password.isEmpty();
}

bool NoDisplay() {
    // Checked first, so an offscreen platform counts as no display even when DISPLAY is set.
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) return true;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace quillon
