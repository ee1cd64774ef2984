#pragma once
// The replication objects of a prepared work database other than the capture triggers:
// generators, change log, temporary log, log indexes, and the add-on fields and add-on
// index of every user table. Each step reports its progress message, runs its
// statements on WorkDB / Tran through a statement object of its own and commits with
// retaining.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TReplicator;

// Statements on the work database, in the work transaction.
namespace work {

// Commits the work transaction with retaining (it stays active).
void Commit(TReplicator& r);
// Runs one statement on the work database; the text reaches the server unchanged.
void Execute(TReplicator& r, const std::string& sql);
// The trimmed values of column of every row of a select on the work database, read to
// the end before anything else runs.
std::vector<std::string> Values(TReplicator& r, const std::string& sql, const std::string& column);

}  // namespace work

namespace preparation {

// Whether the work database is prepared (its change log, temporary log and generators
// exist), and, when it holds a temporary log, why this version cannot import into it: one
// prepared before the record of loaded operations and the replay mark existed would capture
// the replay again. Read without a commit: the caller's transaction may hold work of its own.
struct TPreparationState {
    bool Prepared = false;
    std::string EarlierVersion;  // empty, or the reason (WIN1251)
};
TPreparationState Read(TReplicator& r);
// Refuses (EFIBError with Read's reason) a database prepared by an earlier version; an
// unprepared one is left to fail on its first statement.
void RequireCurrent(TReplicator& r);
// Sets or clears the replay mark on the work transaction: while it is set, the capture
// triggers fired by that transaction log nothing and keep the row identities supplied.
void SetReplayMark(TReplicator& r, bool on);

}  // namespace preparation

// The objects themselves: their names, the catalogue probes, the create and drop steps.
namespace objects {

// Object names are limited by the server; the longest names built from a table name
// (DD_REPL_GEN_<table>, DD_REPL_<table>_IDX, DD_LOG_AI_<table><99>) add 12 characters.
inline constexpr std::size_t kMaxObjectNameLength = 31;
inline constexpr std::size_t kLongestNameAddition = 12;

// Catalog probes: true when the object exists (a view does not count as a table).
bool IndexExists(TReplicator& r, const std::string& name);
bool TableExists(TReplicator& r, const std::string& name);
bool TriggerExists(TReplicator& r, const std::string& name);

// Create steps.
// DD_LOG_ID_GEN; its first operation id follows lastUsedId when that is above 0.
void CreateLogIdGenerator(TReplicator& r, long long lastUsedId);
void CreateIdGenerators(TReplicator& r);
void CreateLogTables(TReplicator& r);
void CreateLogIndex(TReplicator& r);
void CreateTempLogTables(TReplicator& r);
// The record of loaded operations (DD_LOADED_LOG), part of the temporary log.
void CreateLoadedLog(TReplicator& r);
// The statement that creates the record of runs of a sender's loaded operations.
extern const char* const kCreateLoadedRanges;
void CreateTempLogIndex(TReplicator& r);
void CreateTableGenerator(TReplicator& r, const std::string& table);
void CreateAddonFields(TReplicator& r, const std::string& table);
// A failure is told to the operator through ReportInformation and the preparation goes on.
void InitAddonFields(TReplicator& r, const std::string& table, std::int32_t masterId);
// Likewise; false when the index could not be created.
bool CreateAddonIndex(TReplicator& r, const std::string& table);

// Drop steps; each works on a partly prepared database too.
void DropLogIndex(TReplicator& r);
void DropTempLogIndex(TReplicator& r);
void DropIdGenerators(TReplicator& r);
void DropTableGenerators(TReplicator& r);
void DropTempLogTables(TReplicator& r);
void DropAddonIndexesAndFields(TReplicator& r);
void DropLogIdGenerator(TReplicator& r);
void DropLogTables(TReplicator& r);

}  // namespace objects
