// Throughput of export, load and apply, each against the raw server on the same rows.
//
//   replication_bench [--operations N[,N...]] [--forced-writes off|on|both] [--runs R]
//
// Defaults: 20000,200000 operations, forced writes off and on, 3 runs up to 20000
// operations and 1 above. Databases are embedded, in a folder under the temporary folder.
//
// Workload: a prepared sender takes N/2 inserts and N/2 updates (each row once, every
// column changed) of ITEMS, ten columns of mixed types: ID integer, NAME varchar(60),
// CODE char(12), QTY smallint, PRICE numeric(15,2), RATE numeric(9,4), WEIGHT double
// precision, MADE date, NOTE varchar(200), and GROUP_ID, a reference to GROUPS. Each
// operation carries ten values. Export writes them to a file (with its checksum), load
// takes the file (checksum and structure checked first) into a prepared receiver's
// temporary log, apply replays it: the program's own paths, as the command line runs them.
//
// Raw baselines: the same server doing the same rows with prepared, parameterised
// statements in one transaction through the fib layer.
//   export: one cursor over the same DD_LOG rows joined with their DD_LOG_VALUES, the
//           records written with the same writer to a file in the same order, no checksum;
//           the bench checks that both files hold the same bytes.
//   load:   the same file read once, its DD_TMP_LOG, DD_LOADED_LOG and DD_TMP_LOG_VALUES
//           rows inserted by three prepared inserts, one commit.
//   apply:  the same N/2 inserts and N/2 updates of ITEMS, values bound in their own types
//           and GROUP_ID as its local key, into a fresh copy of the prepared receiver with
//           the replay mark set as the apply sets it: the same triggers fire, none captures.
//           The bench checks that both give the sender's rows.
//   apply, with the log ("apply+log"): the raw apply into a copy of the loaded receiver
//           that also does what no apply can leave out: it walks the temporary log with
//           its values in one cursor and deletes each operation's row from it (a trigger
//           deletes its values), one prepared delete per operation.
//
// Every stage runs in a child process of its own (this program started again with
// --stage), so that the peak resident memory reported (ru_maxrss from wait4) is that
// stage's alone, engine included; each run loads and applies into fresh copies of the
// prepared receiver. Times are medians of the runs, memory the largest of them.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/Sha256.h"
#include "engine/SqlText.h"
#include "fib/FIBCreateDatabase.h"
#include "schema/ConfigSchema.h"
#include "bench/ItemsSchema.h"
#include "bench/StageProcess.h"
#include "tests/support/TestDatabases.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Spawn;
using bench::TStageRun;
using Clock = std::chrono::steady_clock;

// The server the databases are reached through (QUILLON_BENCH_SERVER, such as
// "127.0.0.1/30655", with ISC_USER and ISC_PASSWORD); unset: embedded.
std::string Server() {
    const char* server = std::getenv("QUILLON_BENCH_SERVER");
    return server ? server : "";
}
// The name a database file is opened by.
std::string At(const std::string& path) { return Server().empty() ? path : Server() + ":" + path; }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

using bench::kGroups;
using bench::kItemColumns;

// ------------------------------------------------------------------ workload

// Row i as inserted (version 1) and as every column is after its update (version 2).
struct TItem {
    int Id = 0;
    std::string Name, Code, Note;
    int Qty = 0;
    double Price = 0, Rate = 0, Weight = 0;
    TDateTime Made;
    int GroupId = 0;
};

TItem ItemVersion(int i, int version) {
    TItem item;
    item.Id = i;
    item.Name = (version == 1 ? "item " : "item changed ") + std::to_string(i);
    char code[16];
    std::snprintf(code, sizeof code, "C%09d%d", i, version);
    item.Code = code;
    item.Qty = (i + version) % 1000;
    item.Price = i * 1.25 + version;
    item.Rate = (i % 10000) / 10000.0 + version;
    item.Weight = i * 0.5 + version;
    item.Made = fib::EncodeDateTime(2026, 1 + (i + version) % 12, 1 + i % 28);
    item.Note = "note " + std::to_string(version) + " of item " + std::to_string(i) + ", with some words to carry";
    item.GroupId = 1 + (i + version) % kGroups;
    return item;
}

// The parameters of the item's columns in a statement, looked up once; an update by row
// identity has no ID parameter.
struct TItemParams {
    explicit TItemParams(TFIBQuery& q) {
        for (const char* column : kItemColumns) Params.push_back(q.FindParam(column));
        Key = q.FindParam("KEY");
    }
    void Bind(const TItem& item) const {
        if (Params[0]) Params[0]->SetAsInteger(item.Id);
        Params[1]->SetAsString(item.Name);
        Params[2]->SetAsString(item.Code);
        Params[3]->SetAsInteger(item.Qty);
        Params[4]->SetAsDouble(item.Price);
        Params[5]->SetAsDouble(item.Rate);
        Params[6]->SetAsDouble(item.Weight);
        Params[7]->SetAsDateTime(item.Made);
        Params[8]->SetAsString(item.Note);
        Params[9]->SetAsInteger(item.GroupId);
        if (Key) Key->SetAsInteger(item.Id);  // the row's DD_REPL_KEY: rows were inserted in ID order
    }
    std::vector<TFIBParam*> Params;
    TFIBParam* Key;
};

std::string ItemInsert(const std::string& extraColumns, const std::string& extraValues) {
    return "insert into ITEMS (ID, NAME, CODE, QTY, PRICE, RATE, WEIGHT, MADE, NOTE, GROUP_ID" + extraColumns +
           ") values (:ID, :NAME, :CODE, :QTY, :PRICE, :RATE, :WEIGHT, :MADE, :NOTE, :GROUP_ID" + extraValues + ")";
}

const char* const kItemUpdate =
    "update ITEMS set NAME = :NAME, CODE = :CODE, QTY = :QTY, PRICE = :PRICE, RATE = :RATE, WEIGHT = :WEIGHT, "
    "MADE = :MADE, NOTE = :NOTE, GROUP_ID = :GROUP_ID ";

// The folder of one configuration and the files in it.
struct TPaths {
    fs::path Dir;
    std::string Config() const { return (Dir / "config.gdb").string(); }
    std::string Sender() const { return (Dir / "sender.gdb").string(); }
    std::string Receiver() const { return (Dir / "receiver.gdb").string(); }  // prepared, empty
    std::string File() const { return (Dir / "export.swp").string(); }
    std::string RawFile() const { return (Dir / "raw.swp").string(); }
    std::string Copy(const std::string& name) const { return (Dir / (name + ".gdb")).string(); }
};

std::string NewDatabase(const std::string& path, bool forcedWrites) {
    TFIBCreateOptions options;
    options.ForcedWrites = forcedWrites;
    fib::CreateDialect1Database(At(path), options);
    return path;
}

void Bind(TReplicator& r, testdb::Connection& work, testdb::Connection* config) {
    r.SetWorkDB(work.db.get());
    r.SetTran(work.tr.get());
    if (config) {
        r.SetConfigDB(config->db.get());
        r.SetCfgTran(config->tr.get());
    }
}

// ------------------------------------------------------------------ stages (child side)

// Configuration, sender and receiver, both prepared; then the sender's inserts and
// updates, captured. Reports the capture's seconds.
double StageSetup(const TPaths& p, int operations, bool forcedWrites) {
    configschema::CreateDatabase(At(p.Config()), testdb::kUser, testdb::kPassword, forcedWrites);
    auto config = testdb::OpenConnection(At(p.Config()));
    bench::ConfigureItemsItem(config);
    for (int side = 1; side <= 2; ++side) {
        auto work = testdb::OpenConnection(At(NewDatabase(side == 1 ? p.Sender() : p.Receiver(), forcedWrites)));
        bench::CreateItemsTables(work);
        TReplicator r;
        Bind(r, work, &config);
        r.PrepareDatabase(side, 1);
        work.tr->Commit();
        work.db->Close();
    }

    auto sender = testdb::OpenConnection(At(p.Sender()));
    const auto start = Clock::now();
    TFIBQuery insert(sender.db.get(), sender.tr.get()), update(sender.db.get(), sender.tr.get());
    insert.SetSQL(ItemInsert("", ""));
    update.SetSQL(std::string(kItemUpdate) + "where ID = :ID");
    const TItemParams insertParams(insert), updateParams(update);
    const int rows = operations / 2;
    for (int i = 1; i <= rows; ++i) {
        insertParams.Bind(ItemVersion(i, 1));
        insert.ExecQuery();
    }
    for (int i = 1; i <= rows; ++i) {
        updateParams.Bind(ItemVersion(i, 2));
        update.ExecQuery();
    }
    sender.tr->Commit();
    return Seconds(start);
}

double StageExport(const TPaths& p) {
    auto sender = testdb::OpenConnection(At(p.Sender()));
    auto config = testdb::OpenConnection(At(p.Config()));
    TReplicator r;
    Bind(r, sender, &config);
    r.FileName = p.File();
    const auto start = Clock::now();
    if (!r.CreateLogTransport(nullptr, 1, 0)) throw std::runtime_error("export: " + r.LastError());
    return Seconds(start);
}

// The item's configured fields of a table, in the order the export takes them.
std::vector<std::string> ConfiguredFields(testdb::Connection& config, const std::string& table) {
    std::vector<std::string> fields;
    TFIBQuery q(config.db.get(), config.tr.get());
    q.SetSQL("select f.Name from dd_subscriptions s, dd_tables t, dd_fields f where (s.Rep_Item_Id=1) "
             "and (t.Publication_Id=s.Publication_id) and (t.Name=:tbl) and (f.table_id=t.id) order by "
             "s.Rep_Item_id, t.Name, t.Publication_id, f.Table_id");
    q.ParamByName("tbl").SetAsString(table);
    for (q.ExecQuery(); !q.Eof(); q.Next()) fields.push_back(fib::Trim(q.Fields(0).AsString()));
    return fields;
}

double StageRawExport(const TPaths& p) {
    auto sender = testdb::OpenConnection(At(p.Sender()));
    auto config = testdb::OpenConnection(At(p.Config()));
    const auto start = Clock::now();
    std::map<std::string, std::vector<std::string>> order;
    std::ofstream file(p.RawFile(), std::ios::binary | std::ios::trunc);
    TLogTransportWriter writer(file);
    TFIBQuery q(sender.db.get(), sender.tr.get());
    q.SetSQL("select l.ID, l.TABLE_NAME, l.OPER, l.DD_REPL_DB, l.DD_REPL_KEY, v.FIELD_NAME, v.OLD_VALUE, "
             "v.NEW_VALUE, v.OLD_BLOB, v.NEW_BLOB, v.OLD_DOUBLE, v.NEW_DOUBLE from DD_LOG l left join DD_LOG_VALUES v "
             "on v.DD_LOG_ID = l.ID order by l.ID");
    TLogOperation op;
    std::vector<TLogValue> values;
    auto flush = [&] {
        if (op.Id == 0) return;
        auto fields = order.find(op.TableName);
        if (fields == order.end())
            fields = order.emplace(op.TableName, ConfiguredFields(config, fib::Trim(op.TableName))).first;
        bool written = false;
        for (const auto& field : fields->second)
            for (const auto& value : values)
                if (fib::Trim(value.FieldName) == field) {
                    if (!written) writer.WriteOperation(op);
                    written = true;
                    writer.WriteValue(value);
                }
        if (op.Oper == 'D') writer.WriteOperation(op);
        values.clear();
    };
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const int id = q.Fields(0).AsInteger();
        if (id != op.Id) {
            flush();
            op.Id = id;
            op.TableName = q.Fields(1).AsString();
            op.Oper = q.Fields(2).AsString()[0];
            op.DdReplDb = q.Fields(3).AsInteger();
            op.DdReplKey = q.Fields(4).AsInteger();
        }
        if (!q.Fields(5).IsNull())
            values.push_back(logtransport::MakeValue(q.Fields(5).AsString(), id,
                                                     valueform::FromColumns(q.Fields(6), &q.Fields(8), &q.Fields(10)),
                                                     valueform::FromColumns(q.Fields(7), &q.Fields(9), &q.Fields(11))));
    }
    flush();
    file.close();
    if (!file) throw std::runtime_error("raw export: cannot write " + p.RawFile());
    return Seconds(start);
}

double StageLoad(const TPaths& p, const std::string& receiver) {
    auto work = testdb::OpenConnection(At(receiver));
    TReplicator r;
    Bind(r, work, nullptr);
    r.FileName = p.File();
    const auto start = Clock::now();
    if (!r.LoadLogTransport(nullptr)) throw std::runtime_error("load: " + r.LastError());
    return Seconds(start);
}

double StageRawLoad(const TPaths& p, const std::string& receiver) {
    auto work = testdb::OpenConnection(At(receiver));
    const auto start = Clock::now();
    TFIBQuery operation(work.db.get(), work.tr.get()), loaded(work.db.get(), work.tr.get()),
        value(work.db.get(), work.tr.get());
    operation.SetSQL("insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY) values (?, ?, ?, ?, ?)");
    loaded.SetSQL("insert into DD_LOADED_LOG (ID, DD_REPL_DB, DD_REPL_KEY, TABLE_NAME, OPER) values (?, ?, ?, ?, ?)");
    value.SetSQL("insert into DD_TMP_LOG_VALUES (FIELD_NAME, DD_LOG_ID, NEW_VALUE, OLD_VALUE, DD_REPL_DB, NEW_BLOB, "
                 "OLD_BLOB, NEW_DOUBLE, OLD_DOUBLE) values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::ifstream file(p.File(), std::ios::binary);
    TLogTransportReader reader(file);
    std::int32_t db = 0;
    for (auto record = reader.Next(); record != TLogTransportReader::TRecord::End; record = reader.Next()) {
        if (record == TLogTransportReader::TRecord::Operation) {
            const TLogOperation& op = reader.Operation();
            db = op.DdReplDb;
            operation.Param(0).SetAsInteger(op.Id);
            operation.Param(1).SetAsString(op.TableName);
            operation.Param(2).SetAsString(std::string(1, op.Oper));
            operation.Param(3).SetAsInteger(op.DdReplDb);
            operation.Param(4).SetAsInteger(op.DdReplKey);
            operation.ExecQuery();
            loaded.Param(0).SetAsInteger(op.Id);
            loaded.Param(1).SetAsInteger(op.DdReplDb);
            loaded.Param(2).SetAsInteger(op.DdReplKey);
            loaded.Param(3).SetAsString(op.TableName);
            loaded.Param(4).SetAsString(std::string(1, op.Oper));
            loaded.ExecQuery();
        } else if (record == TLogTransportReader::TRecord::Value) {
            const TLogValue& v = reader.Value();
            value.Param(0).SetAsString(v.FieldName);
            value.Param(1).SetAsInteger(v.DdLogId);
            value.Param(4).SetAsInteger(db);
            for (int i : {2, 3, 5, 6, 7, 8}) value.Param(i).Clear();
            // A plain value goes to the text columns, a typed one to the bytes or the double.
            int slot = 2;
            for (const valueform::TValue* x : {&v.New, &v.Old}) {
                if (!v.Typed)
                    value.Param(slot).SetAsString(valueform::PlainText(*x));
                else if (x->Kind == valueform::TValue::TKind::Bytes)
                    value.Param(slot + 3).SetAsString(x->Bytes);
                else if (x->Kind == valueform::TValue::TKind::Double)
                    value.Param(slot + 5).SetAsDouble(x->Number);
                ++slot;
            }
            value.ExecQuery();
        }
    }
    work.tr->Commit();
    return Seconds(start);
}

double StageApply(const TPaths& p, const std::string& receiver) {
    auto work = testdb::OpenConnection(At(receiver));
    auto config = testdb::OpenConnection(At(p.Config()));
    TReplicator r;
    Bind(r, work, &config);
    const auto start = Clock::now();
    if (!r.ReplicateData()) throw std::runtime_error("apply: " + r.LastError());
    const double seconds = Seconds(start);
    if (testdb::IntValue(work, "select count(*) from DD_TMP_LOG") != 0)
        throw std::runtime_error("apply: operations failed: " + testdb::Value(work, "select first 1 ERR_MESSAGE from DD_TMP_LOG"));
    return seconds;
}

// The whole import in one pass, as quillon-cli import runs it.
double StageImport(const TPaths& p, const std::string& receiver) {
    auto work = testdb::OpenConnection(At(receiver));
    auto config = testdb::OpenConnection(At(p.Config()));
    TReplicator r;
    Bind(r, work, &config);
    r.FileName = p.File();
    const auto start = Clock::now();
    if (!r.ImportLogTransport(nullptr)) throw std::runtime_error("import: " + r.LastError());
    const double seconds = Seconds(start);
    if (testdb::IntValue(work, "select count(*) from DD_TMP_LOG") != 0)
        throw std::runtime_error("import: operations failed: " + testdb::Value(work, "select first 1 ERR_MESSAGE from DD_TMP_LOG"));
    return seconds;
}

// The raw apply; with withLog, it also walks the loaded temporary log as the apply reads
// it and deletes each operation's row from it (its values go with it), as the apply must.
double StageRawApply(const std::string& receiver, int operations, bool withLog) {
    auto work = testdb::OpenConnection(At(receiver));
    TReplicator r;
    Bind(r, work, nullptr);
    const auto start = Clock::now();
    preparation::SetReplayMark(r, true);
    TFIBQuery insert(work.db.get(), work.tr.get()), update(work.db.get(), work.tr.get()),
        log(work.db.get(), work.tr.get()), remove(work.db.get(), work.tr.get());
    insert.SetSQL(ItemInsert(", DD_REPL_DB, DD_REPL_KEY", ", 1, :KEY"));
    update.SetSQL(std::string(kItemUpdate) + "where DD_REPL_DB = 1 and DD_REPL_KEY = :KEY");
    log.SetSQL("select l.ID, l.DD_REPL_DB, l.DD_REPL_KEY, l.TABLE_NAME, l.OPER, v.FIELD_NAME, v.NEW_VALUE from "
               "DD_TMP_LOG l left join DD_TMP_LOG_VALUES v on (v.DD_LOG_ID = l.ID) and (v.DD_REPL_DB = l.DD_REPL_DB) "
               "order by l.ID, l.DD_REPL_DB");
    remove.SetSQL("delete from DD_TMP_LOG where ID = ? and DD_REPL_DB = ?");
    const TItemParams insertParams(insert), updateParams(update);
    if (withLog) log.ExecQuery();
    auto walkLog = [&] {
        if (!withLog) return;
        const int id = log.Fields(0).AsInteger();
        while (!log.Eof() && log.Fields(0).AsInteger() == id) log.Next();
        remove.Param(0).SetAsInteger(id);
        remove.Param(1).SetAsInteger(1);
        remove.ExecQuery();
    };
    const int rows = operations / 2;
    for (int i = 1; i <= rows; ++i) {
        insertParams.Bind(ItemVersion(i, 1));
        insert.ExecQuery();
        walkLog();
    }
    for (int i = 1; i <= rows; ++i) {
        updateParams.Bind(ItemVersion(i, 2));
        update.ExecQuery();
        walkLog();
    }
    preparation::SetReplayMark(r, false);
    work.tr->Commit();
    return Seconds(start);
}

// A digest of every ITEMS row with its identity, to compare databases by.
std::string ItemsDigest(const std::string& database) {
    auto work = testdb::OpenConnection(At(database));
    sha256::TSha256 sha;
    TFIBQuery q(work.db.get(), work.tr.get());
    q.SetSQL("select ID, NAME, CODE, QTY, PRICE, RATE, WEIGHT, MADE, NOTE, GROUP_ID, DD_REPL_DB, DD_REPL_KEY "
             "from ITEMS order by ID");
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < q.FieldCount(); ++i) row += q.Fields(i).AsString() + "|";
        row += "\n";
        sha.Update(row.data(), row.size());
    }
    return sha.HexDigest();
}

// Runs one stage in this process and prints "<seconds> <text>" for the parent.
int RunStage(int argc, char** argv) {
    const std::string stage = argv[2];
    const TPaths p{argv[3]};
    const int operations = std::atoi(argv[4]);
    const std::string target = argc > 5 ? argv[5] : std::string();
    double seconds = 0;
    std::string text;
    if (stage == "setup") seconds = StageSetup(p, operations, target == "on");
    else if (stage == "export") seconds = StageExport(p);
    else if (stage == "raw-export") seconds = StageRawExport(p);
    else if (stage == "load") seconds = StageLoad(p, target);
    else if (stage == "raw-load") seconds = StageRawLoad(p, target);
    else if (stage == "apply") seconds = StageApply(p, target);
    else if (stage == "import") seconds = StageImport(p, target);
    else if (stage == "raw-apply") seconds = StageRawApply(target, operations, false);
    else if (stage == "raw-apply-log") seconds = StageRawApply(target, operations, true);
    else if (stage == "digest") text = ItemsDigest(target);
    else throw std::runtime_error("unknown stage " + stage);
    std::printf("%.6f %s\n", seconds, text.c_str());
    return 0;
}

// ------------------------------------------------------------------ parent side


struct TStageFigures {
    std::vector<double> Seconds;
    long PeakKb = 0;
    void Add(const TStageRun& run) {
        Seconds.push_back(run.Seconds);
        PeakKb = std::max(PeakKb, run.PeakKb);
    }
    double Median() const {
        std::vector<double> sorted = Seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

struct TConfiguration {
    int Operations = 0;
    bool ForcedWrites = false;
    int Runs = 1;
    double Capture = 0;
    std::uintmax_t FileBytes = 0;
    bool ImportOnly = false;  // only the whole import against the raw writes
    bool SameFile = true, ApplyRowsEqual = true, RawRowsEqual = true, ImportRowsEqual = true;
    std::map<std::string, TStageFigures> Stages;  // "export", "raw-export", ...
};

bool SameBytes(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb), {});
}

void Measure(TConfiguration& c) {
    const TPaths p{fs::temp_directory_path() /
                   ("quillon-bench-" + std::to_string(getpid()) + "-" + std::to_string(c.Operations) +
                    (c.ForcedWrites ? "-fw" : ""))};
    fs::remove_all(p.Dir);
    fs::create_directories(p.Dir);
    const std::string dir = p.Dir.string(), ops = std::to_string(c.Operations);
    auto stage = [&](const std::string& name, const std::string& target = {}) {
        return Spawn({"--stage", name, dir, ops, target});
    };
    std::fprintf(stderr, "%d operations, forced writes %s, %s: setting up\n", c.Operations, c.ForcedWrites ? "on" : "off",
                 Server().empty() ? "embedded" : ("through " + Server()).c_str());
    c.Capture = stage("setup", c.ForcedWrites ? "on" : "off").Seconds;
    const std::string senderRows = stage("digest", p.Sender()).Text;
    for (int run = 1; run <= c.Runs; ++run) {
        std::fprintf(stderr, "  run %d of %d\n", run, c.Runs);
        c.Stages["export"].Add(stage("export"));
        const std::string loaded = p.Copy("loaded"), rawLoaded = p.Copy("raw-loaded"), rawApplied = p.Copy("raw-applied"),
                          imported = p.Copy("imported");
        for (const auto& copy : {loaded, rawLoaded, rawApplied, imported})
            fs::copy_file(p.Receiver(), copy, fs::copy_options::overwrite_existing);
        // The copies reach the disk now, not while a stage is timed.
        ::sync();
        c.Stages["import"].Add(stage("import", imported));
        c.Stages["raw-apply"].Add(stage("raw-apply", rawApplied));
        c.ImportRowsEqual = c.ImportRowsEqual && stage("digest", imported).Text == senderRows;
        c.RawRowsEqual = c.RawRowsEqual && stage("digest", rawApplied).Text == senderRows;
        if (c.ImportOnly) continue;
        c.Stages["raw-export"].Add(stage("raw-export"));
        c.Stages["load"].Add(stage("load", loaded));
        c.Stages["raw-load"].Add(stage("raw-load", rawLoaded));
        const std::string rawWithLog = p.Copy("raw-with-log");
        fs::copy_file(loaded, rawWithLog, fs::copy_options::overwrite_existing);
        c.Stages["apply"].Add(stage("apply", loaded));
        c.Stages["raw-apply+log"].Add(stage("raw-apply-log", rawWithLog));
        c.RawRowsEqual = c.RawRowsEqual && stage("digest", rawWithLog).Text == senderRows;
        c.ApplyRowsEqual = c.ApplyRowsEqual && stage("digest", loaded).Text == senderRows;
    }
    c.FileBytes = fs::file_size(p.File());
    c.SameFile = c.ImportOnly || SameBytes(p.File(), p.RawFile());
    fs::remove_all(p.Dir);
}

void PrintHeader() {
    std::printf("%-10s %-6s %-9s %10s %10s %7s %12s %12s\n", "operations", "forced", "stage", "quillon s", "raw s",
                "ratio", "peak MB", "raw peak MB");
}

void PrintFigures(const TConfiguration& c) {
    // import: the whole import (load and apply in one pass) against the raw writes of the same rows.
    for (const std::string name : {"export", "load", "apply", "apply+log", "import"}) {
        if (c.ImportOnly && name != "import") continue;
        const auto& own = c.Stages.at(name == "apply+log" ? "apply" : name);
        const auto& raw = c.Stages.at(name == "import" ? "raw-apply" : "raw-" + name);
        std::printf("%-10d %-6s %-9s %10.2f %10.2f %6.2fx %12.1f %12.1f\n", c.Operations, c.ForcedWrites ? "on" : "off",
                    name.c_str(), own.Median(), raw.Median(), own.Median() / raw.Median(), own.PeakKb / 1024.0,
                    raw.PeakKb / 1024.0);
    }
    std::fflush(stdout);
}

void PrintChecks(const TConfiguration& c) {
    std::printf("%d operations, forced writes %s: %d run(s), capture %.2f s, file %.1f MB; export file equals the raw "
                "one: %s; rows at the receiver equal the sender's: %s (apply), %s (import), %s (raw applies)\n",
                c.Operations, c.ForcedWrites ? "on" : "off", c.Runs, c.Capture, c.FileBytes / 1048576.0,
                c.SameFile ? "yes" : "NO", c.ApplyRowsEqual ? "yes" : "NO", c.ImportRowsEqual ? "yes" : "NO",
                c.RawRowsEqual ? "yes" : "NO");
}

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> values;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) values.push_back(std::atoi(item.c_str()));
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 5 && std::strcmp(argv[1], "--stage") == 0) return RunStage(argc, argv);
        std::vector<int> sizes = {20000, 200000};
        std::vector<bool> forcedWrites = {false, true};
        int runs = 0;
        bool importOnly = false;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string option = argv[i], value = argv[i + 1];
            if (option == "--operations") sizes = ParseList(value);
            else if (option == "--forced-writes" && value == "off") forcedWrites = {false};
            else if (option == "--forced-writes" && value == "on") forcedWrites = {true};
            else if (option == "--runs") runs = std::atoi(value.c_str());
            else if (option == "--stages" && (value == "import" || value == "all")) importOnly = value == "import";
            else if (option != "--forced-writes" || value != "both") {
                std::fprintf(stderr, "usage: replication_bench [--operations N[,N...]] "
                                     "[--forced-writes off|on|both] [--runs R] [--stages all|import]\n");
                return 2;
            }
        }
        // Figures are printed as each configuration is done, the checks at the end.
        std::vector<TConfiguration> configurations;
        PrintHeader();
        for (bool fw : forcedWrites)
            for (int size : sizes) {
                TConfiguration c;
                c.Operations = size - size % 2;
                c.ForcedWrites = fw;
                c.ImportOnly = importOnly;
                c.Runs = runs > 0 ? runs : (size <= 20000 ? 3 : 1);
                Measure(c);
                PrintFigures(c);
                configurations.push_back(std::move(c));
            }
        std::printf("\n");
        bool allEqual = true;
        for (const auto& c : configurations) {
            PrintChecks(c);
            allEqual = allEqual && c.SameFile && c.ApplyRowsEqual && c.ImportRowsEqual && c.RawRowsEqual;
        }
        return allEqual ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "replication_bench: %s\n", e.what());
        return 1;
    }
}
