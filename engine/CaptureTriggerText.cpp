#include "engine/CaptureTriggerText.h"

#include <algorithm>
#include <vector>

#include "engine/SqlText.h"

namespace {

const char kLF = '\n';

// Lines joined by single line feeds, none after the last.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    bool first = true;
    for (const auto& line : lines) {
        if (!first) text += kLF;
        text += line;
        first = false;
    }
    return text;
}

// The operation an after-update trigger logs: a row that had no identity before this
// change (the preparation could not number it) travels as a take-over, which the receiver
// applies to its copy found by key; every other row as an update.
const char* const kUpdateOper = "iif(old.DD_REPL_KEY is null,\"S\",\"U\")";

// The look-up of a continuation trigger: the DD_LOG row that the main trigger of the
// same statement has just inserted (the highest ID for this row and operation).
std::string FindLogIdLine(const std::string& table, const std::string& oper) {
    return "   for select id from dd_log where table_name=" + fib::DoubleQuoted(table) +
           " and oper=" + oper +
           " and    dd_repl_db=new.dd_repl_db and dd_repl_key=new.dd_repl_key    "
           "order by dd_repl_key, table_name, oper, dd_repl_db, id into :LogId do LogId = :LogId; ";
}

std::string Header(const char* prefix, const std::string& nameSuffix, const std::string& table,
                   const char* event, int position) {
    return std::string("create trigger ") + prefix + nameSuffix + " for " + table + " after " +
           event + " position " + std::to_string(position) + " ";
}

// An after-insert ('I') or after-update ('U') log trigger. The main trigger inserts the
// DD_LOG row, a continuation trigger finds the row the main one inserted; update
// triggers first test the change condition.
std::string LogTriggerText(char oper, bool main, const std::string& nameSuffix, const std::string& table,
                           int position, const std::string& condition, const std::string& chunk) {
    const bool update = oper == 'U';
    const std::string operText(1, oper);
    std::vector<std::string> lines = {
        Header(update ? "DD_LOG_AU_" : "DD_LOG_AI_", nameSuffix, table, update ? "update" : "insert", position),
        "as ",
        "declare variable LogId integer; ",
        "declare variable Semaphore integer; ",
        "begin ",
    };
    // The first change of a row without an identity is logged whatever it changed.
    if (update) lines.push_back("if ((1=1) " + condition + " or (old.DD_REPL_KEY is null)) then begin ");
    lines.push_back(std::string("Semaphore = ") + kCaptureOffTest + "; ");
    lines.push_back("if (:Semaphore=0) then begin ");
    if (main) {
        lines.push_back("   LogId = gen_id(DD_LOG_ID_GEN,1); ");
        lines.push_back("   insert into DD_LOG ");
        lines.push_back("   (ID,TABLE_NAME,OPER,DD_REPL_DB, DD_REPL_KEY) ");
        lines.push_back("   values (:LogId," + fib::DoubleQuoted(table) + "," +
                        (update ? kUpdateOper : fib::DoubleQuoted(operText)) + ", new.DD_REPL_DB, new.DD_REPL_KEY ); ");
    } else {
        lines.push_back(FindLogIdLine(table, update ? kUpdateOper : fib::DoubleQuoted(operText)));
    }
    lines.push_back("   " + chunk + " ");
    lines.push_back("end ");
    if (update) lines.push_back("end ");
    lines.push_back("end; ");
    return JoinLines(lines);
}

const char* const kValuesInsert =
    "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_VALUE, NEW_VALUE) ";

std::string CastToText(const std::string& column) {
    return "cast(" + column + " as varchar(255))";
}

// The insert of a value block: the text columns, or the typed ones of the field's form.
std::string ValuesInsert(const TCaptureField& field) {
    if (field.IsReference() || field.Form == TCaptureForm::Text) return kValuesInsert;
    const char* columns = field.Form == TCaptureForm::Bytes ? "OLD_BLOB, NEW_BLOB" : "OLD_DOUBLE, NEW_DOUBLE";
    return std::string("   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, ") + columns + ") ";
}

// A column's value as its block stores it: cast to text, or as it is into a typed column.
std::string Stored(const TCaptureField& field, const std::string& column) {
    return field.Form == TCaptureForm::Text ? CastToText(column) : column;
}

}  // namespace

namespace triggertext {

std::string KeyTriggerText(const std::string& table) {
    return "create trigger DD_LOG_BI_" + table + " for " + table +
           " before insert or update position 99\n"
           "as \ndeclare variable Semaphore Integer; \nbegin \n"
           "Semaphore = " + kCaptureOffTest + ";\n"
           "if ((inserting and (Semaphore=0)) or (new.DD_REPL_KEY is null)) then \n"
           "begin \n"
           "   new.DD_REPL_KEY = gen_id(DD_REPL_GEN_" + table + ",1); \n"
           "   new.DD_REPL_DB = gen_id(DD_ID_VALUE,0); \n"
           "end \n"
           "end ";
}

std::string ReferenceTextExpression(const std::string& refTable, const std::string& refField,
                                    const std::string& column) {
    return "(select \"(\" || cast(DD_REPL_DB as varchar(9)) || \",\" || "
           "cast(DD_REPL_KEY as varchar(9)) || \")\" from " +
           refTable + " where " + refField + "=" + column + ")";
}

std::string CapturedValue(const TCaptureField& field, const std::string& column) {
    return field.IsReference() ? ReferenceTextExpression(field.RefTableName, field.RefFieldName, column) : CastToText(column);
}

std::string StoredValueExpression(const TCaptureField& field, const std::string& column) {
    if (field.IsReference()) return ReferenceTextExpression(field.RefTableName, field.RefFieldName, column);
    switch (field.Form) {
        case TCaptureForm::Text: break;
        case TCaptureForm::Bytes: return "cast(" + column + " as blob sub_type 0)";
        case TCaptureForm::Double: return "cast(" + column + " as double precision)";
    }
    return CastToText(column);
}

void SetColumnForm(TCaptureField& field, int type, int subType, int characterLength, int characterSet) {
    constexpr int kFloat = 10, kDouble = 27, kDFloat = 11, kChar = 14, kVarchar = 37, kCString = 40, kBlob = 261;
    constexpr int kSmallint = 7, kInteger = 8, kBigint = 16;
    field.ExactNumber = type == kSmallint || type == kInteger || type == kBigint;
    field.ExactAsRead = field.ExactNumber || type == kChar || type == kVarchar || type == kCString;
    // NONE, ASCII and WIN1251 texts reach the connection's character set unchanged.
    const bool plainCharacterSet = characterSet == -1 || characterSet == 0 || characterSet == 2 || characterSet == 52;
    field.Form = TCaptureForm::Text;
    field.TrailingBlanksCount = false;
    if (type == kFloat || type == kDouble || type == kDFloat) {
        field.Form = TCaptureForm::Double;
    } else if (type == kBlob) {
        field.Form = TCaptureForm::Bytes;
        field.TrailingBlanksCount = subType == 1;
    } else if (type == kChar || type == kVarchar || type == kCString) {
        if (characterLength > static_cast<int>(255) || !plainCharacterSet) field.Form = TCaptureForm::Bytes;
        field.TrailingBlanksCount = type != kChar;
    }
}

std::string InsertValueBlock(const TCaptureField& field) {
    const std::string& n = field.Name;
    std::string values = "   values (:LogId, " + fib::DoubleQuoted(n);
    if (field.IsReference())
        values += ", null," + ReferenceTextExpression(field.RefTableName, field.RefFieldName, "new." + n) + "); ";
    else
        values += ", null, " + Stored(field, "new." + n) + "); ";
    return ValuesInsert(field) + std::string(1, kLF) + values + kLF + kLF;
}

std::string UpdateValueBlock(const TCaptureField& field) {
    const std::string& n = field.Name;
    std::string values = "   values (:LogId, " + fib::DoubleQuoted(n);
    if (field.IsReference())
        values += "," + ReferenceTextExpression(field.RefTableName, field.RefFieldName, "old." + n) + "," +
                  ReferenceTextExpression(field.RefTableName, field.RefFieldName, "new." + n) + "); ";
    else
        values += "," + Stored(field, "old." + n) + " , " + Stored(field, "new." + n) + "); ";
    return ValuesInsert(field) + std::string(1, kLF) + values + kLF + kLF;
}

std::string ChangeCondition(const std::vector<TCaptureField>& fields) {
    std::string condition;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& n = fields[i].Name;
        condition += (i == 0 ? "and (" : " or ");
        // "is distinct from" is true also when one side is null, unlike "<>"; the server
        // compares texts as if padded with blanks, so their lengths are compared too.
        condition += "(New." + n + " is distinct from Old." + n;
        if (fields[i].TrailingBlanksCount && !fields[i].IsReference())
            condition += " or octet_length(New." + n + ") <> octet_length(Old." + n + ")";
        condition += ")";
    }
    if (!fields.empty()) condition += ")";
    return condition;
}

std::vector<TTriggerStatement> InsertLogTriggers(const std::string& table,
                                                 const std::vector<TCaptureField>& fields) {
    std::vector<TTriggerStatement> result;
    if (fields.empty()) return result;
    std::string chunk;
    int position = kTopTriggerPosition;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        chunk += InsertValueBlock(fields[i]);
        const bool moreRows = i + 1 < fields.size();
        if (chunk.size() > kTriggerChunkLimit && moreRows) {
            const std::string suffix = table + std::to_string(position);
            result.push_back({"DD_LOG_AI_" + suffix, position,
                              LogTriggerText('I', false, suffix, table, position, {}, chunk)});
            chunk = "\n\n";
            --position;
        }
    }
    result.push_back({"DD_LOG_AI_" + table, position, LogTriggerText('I', true, table, table, position, {}, chunk)});
    return result;
}

namespace {

// The update triggers with a cut after every chunk that, with the change condition, exceeds
// the limit (conditionCounts), or that exceeds it alone.
std::vector<TTriggerStatement> SplitUpdateTriggers(const std::string& table, const std::vector<TCaptureField>& fields,
                                                   bool conditionCounts) {
    std::vector<TTriggerStatement> result;
    const std::string condition = ChangeCondition(fields);
    const std::size_t conditionShare = conditionCounts ? condition.size() : 0;
    std::string chunk = "\n\n";
    int position = kTopTriggerPosition;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        chunk += UpdateValueBlock(fields[i]);
        const bool moreRows = i + 1 < fields.size();
        if (chunk.size() + conditionShare > kTriggerChunkLimit && moreRows) {
            const std::string suffix = table + std::to_string(position);
            result.push_back({"DD_LOG_AU_" + suffix, position,
                              LogTriggerText('U', false, suffix, table, position, condition, chunk)});
            chunk = "\n\n";
            --position;
        }
    }
    result.push_back({"DD_LOG_AU_" + table, position,
                      LogTriggerText('U', true, table, table, position, condition, chunk)});
    return result;
}

}  // namespace

std::vector<TTriggerStatement> UpdateLogTriggers(const std::string& table,
                                                 const std::vector<TCaptureField>& fields) {
    if (fields.empty()) return {};
    // A change condition longer than the limit would give every field a trigger of its own,
    // and positions below 0 from about a hundred fields on; such a wide table cuts by its
    // value rows alone. Tables that fit keep their triggers as they always were.
    auto result = SplitUpdateTriggers(table, fields, true);
    if (LowestPosition(result) < 0) result = SplitUpdateTriggers(table, fields, false);
    return result;
}

int LowestPosition(const std::vector<TTriggerStatement>& triggers) {
    int lowest = kTopTriggerPosition;
    for (const auto& trigger : triggers) lowest = std::min(lowest, trigger.Position);
    return lowest;
}

std::string DeleteLogTriggerText(const std::string& table) {
    return JoinLines({
        Header("DD_LOG_AD_", table, table, "delete", kTopTriggerPosition),
        "as ",
        "declare variable LogId integer; ",
        "declare variable Semaphore integer; ",
        "begin ",
        std::string("Semaphore = ") + kCaptureOffTest + "; ",
        // A row that never had an identity has nothing to name at a receiver.
        "if ((:Semaphore=0) and (old.DD_REPL_KEY is not null)) then begin ",
        "   LogId = gen_id(DD_LOG_ID_GEN,1); ",
        "   insert into DD_LOG ",
        "   (ID,TABLE_NAME,OPER,DD_REPL_DB, DD_REPL_KEY) ",
        "   values (:LogId," + fib::DoubleQuoted(table) + ",\"D\", old.DD_REPL_DB, old.DD_REPL_KEY ); ",
        "   \n\n ",
        "end ",
        "end; ",
    });
}

}  // namespace triggertext
