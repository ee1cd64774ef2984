#pragma once
// Texts of the capture triggers that a prepared work database carries for each user
// table: the key trigger (row identity of new rows) and the log triggers that write
// DD_LOG / DD_LOG_VALUES. Pure text generation; executing them is CaptureTriggers.
#include <cstddef>
#include <string>
#include <vector>

// Where a field's values are kept in DD_LOG_VALUES: as text (OLD_VALUE / NEW_VALUE, the
// form of every value that a cast to varchar(255) gives whole and exactly), as bytes
// (OLD_BLOB / NEW_BLOB: blobs, and texts that may be longer than 255 characters or are
// not in the connection's character set) or as a double (OLD_DOUBLE / NEW_DOUBLE: float,
// double and the dialect-1 numerics of more than 9 digits, which are doubles).
enum class TCaptureForm { Text, Bytes, Double };

// One configured field of a table: its name and, for a reference field, the table and
// column of the referenced row. Values are already trimmed.
struct TCaptureField {
    std::string Name;
    std::string RefTableName;
    std::string RefFieldName;
    TCaptureForm Form = TCaptureForm::Text;
    // A change of trailing blanks alone is a change (varchar and text blob columns, which
    // the server compares as if padded with blanks).
    bool TrailingBlanksCount = false;
    // An array column: no form carries it.
    bool IsArray = false;
    // A smallint, integer or bigint column, scaled or not: its texts name exact numbers.
    bool ExactNumber = false;
    // A column of the text form whose value the access layer reads as exactly as the cast
    // gives it (char, varchar, exact numbers); false for dates, times, booleans and others.
    bool ExactAsRead = false;

    // Both reference settings given: the field travels as the referenced row's identity.
    bool IsReference() const { return !RefTableName.empty() && !RefFieldName.empty(); }
};

// One generated trigger: its name, position and the full create statement.
struct TTriggerStatement {
    std::string Name;
    int Position = 0;
    std::string Text;
};

// A chunk of value rows is cut into a trigger of its own once it grows beyond this many
// characters (for update triggers: chunk and change condition together).
inline constexpr std::size_t kTriggerChunkLimit = 3584;
// Position of the key trigger, the delete trigger and the first trigger of a long list.
inline constexpr int kTopTriggerPosition = 99;

// Capture is off while DD_SEMAPHORE is above 0 (the operator's switch for every
// connection) or while the transaction that fires the trigger carries the replay mark,
// which the apply sets on its own transaction only. Every trigger reads both through
// this expression; its mark name also tells triggers that read only the generator.
inline constexpr const char* kReplayMarkName = "DD_REPLAY";
inline const std::string kCaptureOffTest = std::string(
    "gen_id(DD_SEMAPHORE,0) + iif(rdb$get_context(\"USER_TRANSACTION\", \"") + kReplayMarkName + "\") is null, 0, 1)";

namespace triggertext {

// The form and the trailing-blank rule of a column, by its catalog facts (rdb$field_type,
// rdb$field_sub_type, rdb$character_length, rdb$character_set_id; -1 when NULL).
void SetColumnForm(TCaptureField& field, int type, int subType, int characterLength, int characterSet);

// The key trigger DD_LOG_BI_<table>, before insert or update: gives a new row its identity,
// and a row that has none (the preparation could not number it) one at its first change.
std::string KeyTriggerText(const std::string& table);

// The SQL expression a capture trigger logs for a reference: the text "(DB,KEY)" of the row
// of refTable whose refField equals column ("new.X" / "old.X").
std::string ReferenceTextExpression(const std::string& refTable, const std::string& refField,
                                    const std::string& column);

// The text a log trigger stores for field, read from column ("new.X", "old.X", "t.X").
std::string CapturedValue(const TCaptureField& field, const std::string& column);
// A select expression that reads column ("SRC.X") as field's value block stores it, in
// its form: the same text, bytes or double, so that a row read now carries exactly what
// capturing it would have logged.
std::string StoredValueExpression(const TCaptureField& field, const std::string& column);

// The insert into DD_LOG_VALUES for one field of an inserted / updated row.
std::string InsertValueBlock(const TCaptureField& field);
std::string UpdateValueBlock(const TCaptureField& field);

// "and ((New.A is distinct from Old.A) or ...)" test of the update triggers; empty for
// no fields. A change to or from null counts as a change.
std::string ChangeCondition(const std::vector<TCaptureField>& fields);

// The after-insert triggers of a table in the order they are created: continuation
// triggers DD_LOG_AI_<table>99, 98, ... and last the main trigger DD_LOG_AI_<table>.
// Empty when the table has no configured fields.
std::vector<TTriggerStatement> InsertLogTriggers(const std::string& table,
                                                 const std::vector<TCaptureField>& fields);
// The after-update triggers, likewise (DD_LOG_AU_...).
std::vector<TTriggerStatement> UpdateLogTriggers(const std::string& table,
                                                 const std::vector<TCaptureField>& fields);
// The lowest position of the triggers (kTopTriggerPosition for none); the server takes no
// position below 0.
int LowestPosition(const std::vector<TTriggerStatement>& triggers);
// The after-delete trigger DD_LOG_AD_<table>; it logs the row identity only.
std::string DeleteLogTriggerText(const std::string& table);

}  // namespace triggertext
