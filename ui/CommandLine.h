#pragma once
// The command line of batch mode: one export or one import, then the program ends.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace quillon {

// The values the command line fills.
struct TBatchOptions {
    QString Mode;            // "", "e" (export) or "i" (import)
    QString ResultFileName;  // /fr; empty: the replicator's default file
    QString DbName;          // /db; preset: the work connection's name
    QString CfgName;         // /cb; preset: the configuration connection's name
    bool CfgNameGiven = false;
    QString UserName;        // /us
    QString Password;        // /pw
    std::int32_t ItemId = 0;   // /id
    std::int32_t StartOp = 0;  // /so
};

// The usage message: eight lines joined by "\n\r".
extern const char* const kUsageText;

// Parses the program's arguments (without the program's own path) over the two presets.
// True when the job may run; on false the caller shows kUsageText.
bool ParseBatchArguments(const QStringList& arguments, const QString& dbPreset, const QString& cfgPreset,
                         TBatchOptions& options);

// Batch mode runs with two or more arguments.
inline bool IsBatchCommandLine(const QStringList& arguments) { return arguments.size() >= 2; }

// True when no display is at hand: neither DISPLAY nor WAYLAND_DISPLAY is set, or
// QT_QPA_PLATFORM asks for the offscreen platform.
bool NoDisplay();

}  // namespace quillon
