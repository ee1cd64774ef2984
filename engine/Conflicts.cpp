/*
 * Decides, records and settles conflicts between a sender's operation and the receiver's row. A
 * TConflictBook serves one apply run. Unless given an override, it reads the configuration's rules
 * and the items sending here once, then resolves a rule per sender and table through a cache.
 * Check reads the receiver's row with a cached prepared select and classifies the conflict; Record
 * then writes or renews its DD_CONFLICTS row and DD_CONFLICT_VALUES rows. TConflictDecisions lists
 * recorded conflicts and lets the operator apply or drop a held operation. Rules go through the
 * configuration transaction, conflicts through the work transaction.
 */
#include "engine/Conflicts.h"

#include <algorithm>
#include <charconv>

#include "engine/CaptureTriggerText.h"
#include "engine/CaptureTriggers.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/Senders.h"
#include "engine/SqlText.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace conflicts {

namespace {

// A NULL field reads as the empty text, so callers cannot tell NULL from "".
std::string Text(TFIBQuery& q, int i) { return q.Fields(i).IsNull() ? std::string() : q.Fields(i).AsString(); }

// Looks the table up in rdb$relations, so ReadRules and SetRule also work on a configuration that
// never had rules.
bool ConfigHasRules(TReplicator& r) {
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL("select rdb$relation_name from rdb$relations where rdb$relation_name = 'DD_CONFLICT_RULES'");
    q.ExecQuery();
    return !q.Eof();
}

// The items that send from each database to this one.
std::map<std::int32_t, std::vector<std::int32_t>> ItemsToThisDatabase(TReplicator& r, std::int32_t own) {
    // Keyed by PUBLISHER_ID, each list in ID order; rows (ID 5, sender 2), (7, 2), (9, 3) give {2:
    // [5, 7], 3: [9]}.
    std::map<std::int32_t, std::vector<std::int32_t>> items;
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL("select ID, PUBLISHER_ID from DD_REPL_ITEMS where SUBSCRIBER_ID = :Own order by ID");
    q.ParamByName("Own").SetAsInteger(own);
    for (q.ExecQuery(); !q.Eof(); q.Next()) items[q.Fields(1).AsInteger()].push_back(q.Fields(0).AsInteger());
    return items;
}

}  // namespace

// Only a row still HELD changes, so settling an operation twice, or one never held, does nothing.
void SettleHeld(TReplicator& r, const TOpKey& op, const char* outcome) {
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetSQL("update DD_CONFLICTS set OUTCOME = ?, DECIDED = current_timestamp where SENDER_DB = ? and LOG_ID = ? "
             "and DD_REPL_DB = ? and OUTCOME = '" + std::string(kHeld) + "'");
    q.Param(0).SetAsString(outcome);
    q.Param(1).SetAsInteger(op.Sender);
    q.Param(2).SetAsInteger(op.Id);
    q.Param(3).SetAsInteger(op.Db);
    q.ExecQuery();
}

std::string ValueText(const valueform::TValue& value) {
    if (value.Kind != valueform::TValue::TKind::Double) return valueform::PlainText(value);
    // As printf's "%.17g" writes it (to_chars with a precision is specified so), without its locale.
    char text[40];
    // Seventeen significant digits are enough to read a double back exactly; 0.1 gives
    // "0.10000000000000001". The 40-byte buffer holds the digits, sign, point and exponent.
    const auto end = std::to_chars(text, text + sizeof text, value.Number, std::chars_format::general, 17).ptr;
    return std::string(text, end);
}

// These texts are what DD_CONFLICT_RULES and DD_CONFLICTS.RULE_NAME store; Configured leaves the
// switch so every rule gets a name.
std::string RuleName(TConflictRule rule) {
    switch (rule) {
    case TConflictRule::SenderWins: return "sender";
    case TConflictRule::ReceiverWins: return "receiver";
    case TConflictRule::Hold: return "hold";
    case TConflictRule::Configured: break;
    }
    return "configured";
}

std::optional<TConflictRule> ParseRule(const std::string& name) {
    // Trimmed and upper-cased, so " hold " parses as Hold; any other text gives no rule.
    const std::string n = fib::UpperAscii(fib::Trim(name));
    if (n == "SENDER") return TConflictRule::SenderWins;
    if (n == "RECEIVER") return TConflictRule::ReceiverWins;
    if (n == "HOLD") return TConflictRule::Hold;
    if (n == "CONFIGURED") return TConflictRule::Configured;
    return std::nullopt;
}

// Deleting a conflict cascades to its values; the index covers the lookups by operation key in
// SettleHeld and HeldConflict.
std::vector<std::string> RecordStatements() {
    return {"create table DD_CONFLICTS( \n"
            "ID integer not null primary key, \n"
            "SENDER_DB integer not null, \n"
            "LOG_ID integer not null, \n"
            "DD_REPL_DB integer not null, \n"
            "DD_REPL_KEY integer not null, \n"
            "TABLE_NAME varchar(31) not null, \n"
            "OPER varchar(1) not null, \n"
            "KIND varchar(10) not null, \n"
            "RULE_NAME varchar(10) not null, \n"
            "OUTCOME varchar(16) not null, \n"
            "DETECTED timestamp, \n"
            "DECIDED timestamp) ",
            "create table DD_CONFLICT_VALUES( \n"
            "CONFLICT_ID integer not null references DD_CONFLICTS on delete cascade, \n"
            "FIELD_NAME varchar(31) not null, \n"
            "OLD_VALUE varchar(255), \n"
            "NEW_VALUE varchar(255), \n"
            "RECEIVER_VALUE varchar(255)) ",
            "create index DD_CONFLICTS_OP on DD_CONFLICTS (SENDER_DB, LOG_ID, DD_REPL_DB)"};
}

std::vector<TRuleSetting> ReadRules(TReplicator& r) {
    std::vector<TRuleSetting> rules;
    // Without the table there are no rules, and RuleFor falls back to SenderWins.
    if (!ConfigHasRules(r)) return rules;
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL("select REPL_ITEM_ID, TABLE_NAME, CONFLICT_RULE from DD_CONFLICT_RULES order by REPL_ITEM_ID, TABLE_NAME");
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const auto rule = ParseRule(Text(q, 2));
        // Unknown texts and "configured" are skipped, since Configured means no setting; a NULL
        // table becomes the empty text, meaning the whole item.
        if (!rule || *rule == TConflictRule::Configured) continue;
        rules.push_back({q.Fields(0).AsInteger(), fib::UpperAscii(fib::Trim(Text(q, 1))), *rule});
    }
    return rules;
}

void SetRule(TReplicator& r, std::int32_t item, const std::string& table, TConflictRule rule) {
    // The new table is committed before the delete and insert below use it.
    if (!ConfigHasRules(r)) {
        TFIBQuery create(r.ConfigDB(), r.CfgTran());
        create.SetSQL("create table DD_CONFLICT_RULES (REPL_ITEM_ID integer not null, TABLE_NAME varchar(31), "
                      "CONFLICT_RULE varchar(10) not null)");
        create.ExecQuery();
        r.CfgTran()->CommitRetaining();
    }
    const std::string name = fib::UpperAscii(fib::Trim(table));
    TFIBQuery remove(r.ConfigDB(), r.CfgTran());
    // Comparing coalesce(TABLE_NAME, '') with the normalized name lets the empty name match the
    // whole-item row stored as NULL. A setting therefore replaces its earlier one instead of
    // adding a second.
    remove.SetSQL("delete from DD_CONFLICT_RULES where REPL_ITEM_ID = :Item and coalesce(TABLE_NAME, '') = :TableName");
    remove.ParamByName("Item").SetAsInteger(item);
    remove.ParamByName("TableName").SetAsString(name);
    remove.ExecQuery();
    // Configured only removes, so the table falls back to its item's rule, or to SenderWins.
    if (rule != TConflictRule::Configured) {
        TFIBQuery insert(r.ConfigDB(), r.CfgTran());
        insert.SetSQL("insert into DD_CONFLICT_RULES (REPL_ITEM_ID, TABLE_NAME, CONFLICT_RULE) values (:Item, "
                      "nullif(:TableName, ''), :ConflictRule)");
        insert.ParamByName("Item").SetAsInteger(item);
        insert.ParamByName("TableName").SetAsString(name);
        insert.ParamByName("ConflictRule").SetAsString(RuleName(rule));
        insert.ExecQuery();
    }
    // Commits even when the delete found nothing and nothing was inserted.
    r.CfgTran()->CommitRetaining();
}

TConflictBook::TConflictBook(TReplicator& r, TConflictRule overrideRule)
    : FR(r), FOverride(overrideRule), FOwnId(senders::OwnDatabaseId(r)) {
    // With an override nothing is read; RuleFor returns the override at once.
    if (FOverride == TConflictRule::Configured) {
        FRules = ReadRules(r);
        FItemsOfSender = ItemsToThisDatabase(r, FOwnId);
    }
}

TConflictBook::~TConflictBook() = default;

TConflictRule TConflictBook::RuleFor(std::int32_t sender, const std::string& table) {
    if (FOverride != TConflictRule::Configured) return FOverride;
    // The cache key is the table as given, not upper-cased, so each spelling is resolved once but
    // to the same rule.
    const auto cached = FRuleCache.find({sender, table});
    if (cached != FRuleCache.end()) return cached->second;
    // The items from this sender (an unknown sender: from any), first a rule for the
    // table, then one for the whole item.
    std::vector<std::int32_t> items;
    // Sender 0 collects the items of every sender.
    for (const auto& [from, ids] : FItemsOfSender)
        if (sender == 0 || from == sender) items.insert(items.end(), ids.begin(), ids.end());
    std::optional<TConflictRule> forTable, forItem;
    const std::string upper = fib::UpperAscii(table);
    // A table rule beats an item rule whatever their order, and among equals the first one wins.
    // FRules is ordered by item, then table. With items [5, 7] and rules (5, whole item, Hold) and
    // (7, ORDERS, ReceiverWins), ORDERS gets ReceiverWins, any other table gets Hold, and a sender
    // with no items gets SenderWins.
    for (const auto& setting : FRules) {
        if (std::find(items.begin(), items.end(), setting.Item) == items.end()) continue;
        if (setting.Table == upper && !forTable) forTable = setting.Rule;
        if (setting.Table.empty() && !forItem) forItem = setting.Rule;
    }
    const TConflictRule rule = forTable ? *forTable : forItem ? *forItem : TConflictRule::SenderWins;
    FRuleCache.emplace(std::make_pair(sender, table), rule);
    return rule;
}

// Reads the column's capture form once per TABLE.FIELD and caches it in FForms. The expression is
// built on alias t, the alias of Check's select.
std::string TConflictBook::ReceiverExpression(const std::string& table, const TOpValue& value) {
    TCaptureField field{value.Field, value.RefTable, value.RefField};
    const std::string name = fib::UpperAscii(table) + "." + fib::UpperAscii(value.Field);
    auto form = FForms.find(name);
    if (form == FForms.end()) {
        std::vector<TCaptureField> one{field};
        capture::ReadColumnForms(FR.WorkDB(), FR.Tran(), fib::UpperAscii(table), one);
        form = FForms.emplace(name, one.front().Form).first;
    }
    // A double logged from a column that is exact here (a numeric) is compared as a double.
    field.Form = form->second == TCaptureForm::Text && value.OldValue.Kind == valueform::TValue::TKind::Double
                     ? TCaptureForm::Double
                     : form->second;
    return triggertext::StoredValueExpression(field, "t." + value.Field);
}

namespace {

// Whether the receiver still holds the value's old value: a typed one exactly, a plain one
// as the text it travelled as (where NULL and the empty text are alike).
bool HoldsOldValue(const TOpValue& v, const valueform::TValue& receiver) {
    // A plain old value "" matches a receiver NULL, because ValueText writes NULL as "".
    return v.OldTyped ? receiver == v.OldValue : ValueText(receiver) == v.Old;
}

// The names are spliced into the statement text, so any name that is not a plain identifier stops
// the check. Referenced names are tested only when RefTable is set.
bool PlainNames(const std::string& table, const std::vector<TOpValue>& values) {
    for (const auto& v : values)
        if (!sqltext::IsPlainIdentifier(v.Field) || (!v.RefTable.empty() && (!sqltext::IsPlainIdentifier(v.RefTable) ||
                                                                    !sqltext::IsPlainIdentifier(v.RefField))))
            return false;
    return sqltext::IsPlainIdentifier(table);
}

}  // namespace

TCheck TConflictBook::Check(char oper, const std::string& table, std::int32_t db, std::int32_t key,
                            const std::vector<TOpValue>& values, bool withOldValues) {
    TCheck check;
    // Returns unchecked, with no kind.
    if (!PlainNames(table, values)) return check;
    std::string columns;
    for (const auto& v : values) columns += (columns.empty() ? "" : ", ") + ReceiverExpression(table, v);
    // Without values, "select 1" only tests that the row exists.
    const std::string text = "select " + (columns.empty() ? std::string("1") : columns) + " from " + table +
                             " t where t.DD_REPL_DB=? and t.DD_REPL_KEY=?";
    // Prepared queries are cached by their text; one the server refuses to prepare is cached as
    // null, so it is not tried again and the check stays unchecked.
    auto found = FChecks.find(text);
    if (found == FChecks.end()) {
        auto q = std::make_unique<TFIBQuery>(FR.WorkDB(), FR.Tran());
        q->SetSQL(text);
        try {
            q->Prepare();
        } catch (const EFIBInterBaseError&) {
            q.reset();
        }
        found = FChecks.emplace(text, std::move(q)).first;
    }
    TFIBQuery* q = found->second.get();
    if (!q) return check;
    // Stays default-constructed when the row is missing or no column is read.
    std::vector<valueform::TValue> receiver(values.size());
    try {
        q->Param(0).SetAsInteger(db);
        q->Param(1).SetAsInteger(key);
        q->ExecQuery();
        check.RowFound = !q->Eof();
        if (check.RowFound && !columns.empty())
            for (std::size_t i = 0; i < values.size(); ++i) receiver[i] = valueform::FromField(q->Fields(static_cast<int>(i)));
        q->Close();
    } catch (const EFIBInterBaseError&) {
        q->Close();
        return check;
    }
    check.Checked = true;
    for (const auto& value : receiver) check.Receiver.push_back(ValueText(value));
    // An insert conflicts only when the row exists; an update or delete when it is missing. An
    // update with old values compares only the values it changes. For example, if A changes from
    // old "1" and B is unchanged, a receiver A of "2" gives Changed [0] and kind CHANGED. A delete
    // of a found row has no conflict.
    if (oper == 'I') {
        if (check.RowFound) check.Kind = kExists;
    } else if (!check.RowFound) {
        check.Kind = kMissing;
    } else if (oper == 'U' && withOldValues) {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i].Changed && !HoldsOldValue(values[i], receiver[i])) check.Changed.push_back(i);
        if (!check.Changed.empty()) check.Kind = kChanged;
    }
    return check;
}

namespace {

// The conflict recorded for the operation while it is held; 0 when none is.
std::int32_t HeldConflict(TReplicator& r, const TOpKey& op) {
    // Only HELD rows count, so an operation whose earlier conflict was decided gets a new row.
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetSQL("select ID from DD_CONFLICTS where SENDER_DB = ? and LOG_ID = ? and DD_REPL_DB = ? and OUTCOME = '" +
             std::string(kHeld) + "'");
    q.Param(0).SetAsInteger(op.Sender);
    q.Param(1).SetAsInteger(op.Id);
    q.Param(2).SetAsInteger(op.Db);
    q.ExecQuery();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// A held conflict's new kind, rule and outcome; its values go, to be written again.
void Renew(TReplicator& r, std::int32_t id, const char* kind, TConflictRule rule, const char* outcome, bool decided) {
    // DECIDED is cleared while the conflict stays held. Deleting its values lets WriteValues write
    // the current ones without duplicates.
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetSQL("update DD_CONFLICTS set KIND = ?, RULE_NAME = ?, OUTCOME = ?, DECIDED = " +
             std::string(decided ? "current_timestamp" : "null") + " where ID = ?");
    q.Param(0).SetAsString(kind);
    q.Param(1).SetAsString(RuleName(rule));
    q.Param(2).SetAsString(outcome);
    q.Param(3).SetAsInteger(id);
    q.ExecQuery();
    q.Close();
    q.SetSQL("delete from DD_CONFLICT_VALUES where CONFLICT_ID = ? order by FIELD_NAME");
    q.Param(0).SetAsInteger(id);
    q.ExecQuery();
}

// Holds references to the caller's key and table; it lives only for the Insert call in Record.
struct TNewConflict {
    const TOpKey& Op;
    const std::string& Table;
    char Oper;
    std::int32_t Key;
    const char* Kind;
    TConflictRule Rule;
    const char* Outcome;
};

std::int32_t Insert(TReplicator& r, const TNewConflict& c, bool decided) {
    TFIBQuery q(r.WorkDB(), r.Tran());
    // The next id is the highest plus one, so the first conflict gets 1.
    q.SetSQL("select coalesce(max(ID), 0) + 1 from DD_CONFLICTS");
    q.ExecQuery();
    const auto id = static_cast<std::int32_t>(q.Fields(0).AsInt64());
    q.Close();
    q.SetSQL("insert into DD_CONFLICTS (ID, SENDER_DB, LOG_ID, DD_REPL_DB, DD_REPL_KEY, TABLE_NAME, OPER, KIND, "
             "RULE_NAME, OUTCOME, DETECTED, DECIDED) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, current_timestamp, " +
             std::string(decided ? "current_timestamp" : "null") + ")");
    q.Param(0).SetAsInteger(id);
    q.Param(1).SetAsInteger(c.Op.Sender);
    q.Param(2).SetAsInteger(c.Op.Id);
    q.Param(3).SetAsInteger(c.Op.Db);
    q.Param(4).SetAsInteger(c.Key);
    q.Param(5).SetAsString(c.Table);
    q.Param(6).SetAsString(std::string(1, c.Oper));
    q.Param(7).SetAsString(c.Kind);
    q.Param(8).SetAsString(RuleName(c.Rule));
    q.Param(9).SetAsString(c.Outcome);
    q.ExecQuery();
    return id;
}

// The operation's old and new values beside the receiver's, each cut to the column's length.
void WriteValues(TReplicator& r, std::int32_t id, const std::vector<TOpValue>& values, const TCheck& check) {
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetSQL("insert into DD_CONFLICT_VALUES (CONFLICT_ID, FIELD_NAME, OLD_VALUE, NEW_VALUE, RECEIVER_VALUE) values "
             "(?, ?, ?, ?, ?)");
    for (std::size_t i = 0; i < values.size(); ++i) {
        q.Param(0).SetAsInteger(id);
        q.Param(1).SetAsString(values[i].Field);
        // Texts longer than kLongestPlainText are cut to it; shorter ones are kept whole.
        q.Param(2).SetAsString(values[i].Old.substr(0, valueform::kLongestPlainText));
        q.Param(3).SetAsString(values[i].New.substr(0, valueform::kLongestPlainText));
        // The receiver's text is written only when the row was found and has that value; otherwise
        // it is NULL.
        if (check.RowFound && i < check.Receiver.size())
            q.Param(4).SetAsString(check.Receiver[i].substr(0, valueform::kLongestPlainText));
        else
            q.Param(4).SetValue(std::monostate{});
        q.ExecQuery();
        q.Close();
    }
}

}  // namespace

std::int32_t TConflictBook::Record(const TOpKey& op, const std::string& table, char oper, std::int32_t key,
                                   const char* kind, TConflictRule rule, const char* outcome,
                                   const std::vector<TOpValue>& values, const TCheck& check) {
    // Compares the texts, so any outcome but HELD is decided.
    const bool decided = std::string(outcome) != kHeld;
    // An operation already held, met again, keeps its conflict id and gets its kind, rule and
    // outcome renewed.
    std::int32_t id = HeldConflict(FR, op);
    if (id != 0)
        Renew(FR, id, kind, rule, outcome, decided);
    else
        id = Insert(FR, {op, table, oper, key, kind, rule, outcome}, decided);
    // Values are written in both cases; Renew has already removed the earlier ones.
    WriteValues(FR, id, values, check);
    return id;
}

void TConflictBook::Settle(const TOpKey& op, const char* outcome) { SettleHeld(FR, op, outcome); }

std::vector<TConflict> TConflictDecisions::List(bool heldOnly) {
    std::vector<TConflict> list;
    // A work database without DD_CONFLICTS has nothing to list.
    if (!senders::WorkHasTable(FR, "DD_CONFLICTS")) return list;
    const auto items = ItemsToThisDatabase(FR, senders::OwnDatabaseId(FR));
    TFIBQuery q(FR.WorkDB(), FR.Tran());
    q.SetSQL("select ID, SENDER_DB, LOG_ID, DD_REPL_DB, DD_REPL_KEY, TABLE_NAME, OPER, KIND, RULE_NAME, OUTCOME, "
             "DETECTED, DECIDED from DD_CONFLICTS " +
             std::string(heldOnly ? "where OUTCOME = 'HELD' " : "") + "order by ID desc");
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        TConflict c;
        c.Id = q.Fields(0).AsInteger();
        c.Op = {q.Fields(1).AsInteger(), q.Fields(2).AsInteger(), q.Fields(3).AsInteger()};
        c.Key = q.Fields(4).AsInteger();
        c.Table = fib::Trim(Text(q, 5));
        const std::string oper = Text(q, 6);
        // An empty operation text shows as '?'.
        c.Oper = oper.empty() ? '?' : oper[0];
        c.Kind = fib::Trim(Text(q, 7));
        c.Rule = fib::Trim(Text(q, 8));
        c.Outcome = fib::Trim(Text(q, 9));
        c.Detected = Text(q, 10);
        c.Decided = Text(q, 11);
        const auto from = items.find(c.Op.Sender);
        // The sender's first item by ID; it stays 0 when the sender sends nothing here.
        if (from != items.end()) c.Item = from->second.front();
        list.push_back(std::move(c));
    }
    q.Close();
    // One more query per conflict reads its values in field name order.
    q.SetSQL("select FIELD_NAME, OLD_VALUE, NEW_VALUE, RECEIVER_VALUE from DD_CONFLICT_VALUES where CONFLICT_ID = ? order by FIELD_NAME");
    for (auto& c : list) {
        q.Param(0).SetAsInteger(c.Id);
        for (q.ExecQuery(); !q.Eof(); q.Next())
            c.Values.push_back({fib::Trim(Text(q, 0)), Text(q, 1), Text(q, 2), Text(q, 3)});
        q.Close();
    }
    return list;
}

// Builds the whole list with values and searches it by id.
std::optional<TConflict> TConflictDecisions::Find(std::int32_t id) {
    for (auto& c : List())
        if (c.Id == id) return c;
    return std::nullopt;
}

namespace {

// The operation's message while it still waits in the temporary log; nothing once it left.
std::optional<std::string> WaitingMessage(TReplicator& r, const TOpKey& op) {
    // The key matches the temporary log's ID, DD_REPL_DB and SENDER_DB; a NULL message gives the
    // empty text.
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetSQL("select ERR_MESSAGE from DD_TMP_LOG where ID = ? and DD_REPL_DB = ? and SENDER_DB = ?");
    q.Param(0).SetAsInteger(op.Id);
    q.Param(1).SetAsInteger(op.Db);
    q.Param(2).SetAsInteger(op.Sender);
    q.ExecQuery();
    if (q.Eof()) return std::nullopt;
    return fib::Trim(Text(q, 0));
}

// Refuses with "no such conflict" when none was found, else with the outcome it already has.
TConflictDecisions::TResult NotHeld(const std::optional<TConflict>& c, std::int32_t id) {
    if (!c) return {false, "There is no conflict " + std::to_string(id) + "."};
    return {false, "Conflict " + std::to_string(id) + " is not held: its outcome is " + c->Outcome + "."};
}

}  // namespace

// Refuses anything not HELD. An operation already gone from the temporary log settles as APPLIED,
// is committed and is still reported as not done. Otherwise it is replicated with SenderWins, and
// the replicator's LastError is the reason when that fails.
TConflictDecisions::TResult TConflictDecisions::Apply(std::int32_t id) {
    senders::BringLogsToCurrentForm(FR);
    const auto c = Find(id);
    if (!c || !c->Held()) return NotHeld(c, id);
    if (!WaitingMessage(FR, c->Op)) {
        SettleHeld(FR, c->Op, kApplied);
        FR.Tran()->CommitRetaining();
        return {false, "The operation of conflict " + std::to_string(id) + " is no longer in the temporary log."};
    }
    if (!FR.ReplicateOperation(c->Op.Sender, c->Op.Id, c->Op.Db, TConflictRule::SenderWins))
        return {false, FR.LastError()};
    // An operation still waiting after the replication was not applied; its log message says why.
    if (const auto message = WaitingMessage(FR, c->Op))
        return {false, "The operation of conflict " + std::to_string(id) + " could not be applied: " + *message};
    return {true, "Applied the operation of conflict " + std::to_string(id) + "."};
}

// Deletes the operation from the temporary log and settles its conflict as DROPPED; both happen in
// the work transaction and are committed together.
TConflictDecisions::TResult TConflictDecisions::Drop(std::int32_t id) {
    senders::BringLogsToCurrentForm(FR);
    const auto c = Find(id);
    if (!c || !c->Held()) return NotHeld(c, id);
    TFIBQuery q(FR.WorkDB(), FR.Tran());
    q.SetSQL("delete from DD_TMP_LOG where ID = ? and DD_REPL_DB = ? and SENDER_DB = ?");
    q.Param(0).SetAsInteger(c->Op.Id);
    q.Param(1).SetAsInteger(c->Op.Db);
    q.Param(2).SetAsInteger(c->Op.Sender);
    q.ExecQuery();
    q.Close();
    SettleHeld(FR, c->Op, kDropped);
    FR.Tran()->CommitRetaining();
    return {true, "Dropped the operation of conflict " + std::to_string(id) + "; the receiver keeps its values."};
}

}  // namespace conflicts
