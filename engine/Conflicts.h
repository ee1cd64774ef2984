#pragma once
// Conflicts between what a sender's operation expected and what the receiver holds:
// an update whose old values of the columns it changes differ from the receiver's, an
// insert of a row the receiver already has, an update or delete of a row it lacks. A rule
// decides each one: the sender wins (the operation is applied, the default), the receiver
// wins (the operation is recorded and dropped), or it is held for the operator (it waits
// in the temporary log). Every conflict is recorded in the work database (DD_CONFLICTS and
// DD_CONFLICT_VALUES) with the operation's old and new values, the receiver's values and
// the rule. The rules live in the configuration database (DD_CONFLICT_RULES: one per
// replication item, and per table where one is set), read by every front end.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/CaptureTriggerText.h"
#include "engine/ConflictRule.h"
#include "engine/ValueForm.h"

class TReplicator;
class TFIBQuery;

namespace conflicts {

// "sender", "receiver", "hold" (and "configured").
std::string RuleName(TConflictRule rule);
std::optional<TConflictRule> ParseRule(const std::string& name);

// The statements that create the record of conflicts in a work database.
std::vector<std::string> RecordStatements();

// The NOT_COMPLETE mark of an operation held for the operator (a failed one has 1).
inline constexpr int kHeldMark = 2;

// Kinds, as stored in DD_CONFLICTS.KIND.
inline constexpr char kChanged[] = "CHANGED";  // the receiver changed a column the update changes
inline constexpr char kExists[] = "EXISTS";    // the insert's row is there already
inline constexpr char kMissing[] = "MISSING";  // the update's or delete's row is not there
// Outcomes, as stored in DD_CONFLICTS.OUTCOME.
inline constexpr char kSenderWon[] = "SENDER_WON";
inline constexpr char kReceiverKept[] = "RECEIVER_KEPT";
inline constexpr char kHeld[] = "HELD";
inline constexpr char kApplied[] = "APPLIED";  // held, then applied
inline constexpr char kDropped[] = "DROPPED";  // held, then dropped

// The rules of the configuration database. A database without DD_CONFLICT_RULES has none.
struct TRuleSetting {
    std::int32_t Item = 0;
    std::string Table;  // empty: every table of the item
    TConflictRule Rule = TConflictRule::SenderWins;
};
std::vector<TRuleSetting> ReadRules(TReplicator& r);
// Sets (or with Configured removes) the rule of an item, or of one table of it; creates
// DD_CONFLICT_RULES on first use. Commits the configuration transaction.
void SetRule(TReplicator& r, std::int32_t item, const std::string& table, TConflictRule rule);

// One value of an operation: the column, its old and new value as the operation carries
// them (NULL and the empty text alike), and where the column refers to another table.
struct TOpValue {
    std::string Field, Old, New;  // as texts (a double by its shortest exact digits)
    std::string RefTable, RefField;
    valueform::TValue NewValue;   // the new value as it is written
    valueform::TValue OldValue;   // the old value as it was logged
    bool NewTyped = false;        // the new value came in the typed columns
    bool OldTyped = false;        // the old one did: it is compared exactly, not as a text
    bool Changed = true;          // the new value differs from the old one
};
// A value's text: its bytes, a double's digits, "" for NULL.
std::string ValueText(const valueform::TValue& value);

// An operation of the temporary log by its key there.
struct TOpKey {
    std::int32_t Sender = 0, Id = 0, Db = 0;
    bool operator<(const TOpKey& o) const { return std::tie(Sender, Id, Db) < std::tie(o.Sender, o.Id, o.Db); }
};

// What the receiver holds for an operation.
struct TCheck {
    bool Checked = false;   // false: the receiver's row could not be read (the apply says why)
    bool RowFound = false;
    std::vector<std::string> Receiver;  // per value, in the operation's order
    std::vector<std::size_t> Changed;   // the values of an update that the receiver changed
    const char* Kind = nullptr;         // null: no conflict
};

// The conflicts of one apply run: the rule for each sender and table, the check of each
// operation against the receiver's row, and the records.
class TConflictBook {
public:
    // overrideRule: Configured reads the rules of the configuration database.
    TConflictBook(TReplicator& r, TConflictRule overrideRule);
    ~TConflictBook();

    // The rule for an operation of sender on table (never Configured).
    TConflictRule RuleFor(std::int32_t sender, const std::string& table);
    // Reads the receiver's row of the operation and tells the conflict, if any. An update
    // with old values compares the columns whose new value differs from the old, each read
    // in the form its capture logs it (long texts and blobs byte for byte, doubles bit for
    // bit); one that carries no old value at all is only checked for its row.
    TCheck Check(char oper, const std::string& table, std::int32_t db, std::int32_t key,
                 const std::vector<TOpValue>& values, bool withOldValues);
    // Records a conflict (or, for an operation already held, renews its values) and gives its id.
    std::int32_t Record(const TOpKey& op, const std::string& table, char oper, std::int32_t key, const char* kind,
                        TConflictRule rule, const char* outcome, const std::vector<TOpValue>& values,
                        const TCheck& check);
    // A held operation's conflict gets its final outcome.
    void Settle(const TOpKey& op, const char* outcome);

private:
    // The receiver's column of the value as the check reads it.
    std::string ReceiverExpression(const std::string& table, const TOpValue& value);
    TReplicator& FR;
    TConflictRule FOverride;
    std::int32_t FOwnId;
    std::vector<TRuleSetting> FRules;
    std::map<std::int32_t, std::vector<std::int32_t>> FItemsOfSender;  // items that send to this database
    std::map<std::pair<std::int32_t, std::string>, TConflictRule> FRuleCache;
    std::map<std::string, std::unique_ptr<TFIBQuery>> FChecks;  // by text; null when the server refuses it
    std::map<std::string, TCaptureForm> FForms;  // the receiver's column forms by "TABLE.FIELD"
};

// The held conflict of an operation, if any, gets its final outcome.
void SettleHeld(TReplicator& r, const TOpKey& op, const char* outcome);

// One recorded conflict with its values, for the viewer and the command line.
struct TConflictValue {
    std::string Field, Old, New, Receiver;
};
struct TConflict {
    std::int32_t Id = 0;
    TOpKey Op;
    std::string Table;
    char Oper = 0;
    std::int32_t Key = 0;
    std::string Kind, Rule, Outcome, Detected, Decided;
    std::int32_t Item = 0;  // the item that sends from the operation's sender to this database, 0 when none
    std::vector<TConflictValue> Values;
    bool Held() const { return Outcome == kHeld; }
};

// The operator's decisions on held operations, shared by the import result viewer and
// the command line. The replicator must be bound to the work and configuration databases.
class TConflictDecisions {
public:
    explicit TConflictDecisions(TReplicator& r) : FR(r) {}
    // Every recorded conflict, newest first; heldOnly: those that wait.
    std::vector<TConflict> List(bool heldOnly = false);
    // The result of a decision: done, or refused with the reason.
    struct TResult {
        bool Done = false;
        std::string Message;
    };
    // Applies the held operation of conflict id as if its sender won.
    TResult Apply(std::int32_t id);
    // Drops the held operation of conflict id: the receiver keeps its values.
    TResult Drop(std::int32_t id);

private:
    std::optional<TConflict> Find(std::int32_t id);
    TReplicator& FR;
};

}  // namespace conflicts
