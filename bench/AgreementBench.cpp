// Time and peak memory of compare and of a snapshot export, each against a raw read of the
// same rows through the same client.
//
//   agreement_bench [--rows N[,N...]] [--runs R]
//
// Default: 100000,1000000 rows; 3 runs up to 100000 rows, 1 above. Databases are embedded, forced writes off, in a folder under
// the temporary folder.
//
// Workload: a sender and a receiver that hold the same N rows of ITEMS, ten columns of mixed
// types (ID integer key, NAME varchar(60), CODE char(12), QTY smallint, PRICE numeric(15,2),
// RATE numeric(9,4), WEIGHT double precision, MADE date, NOTE varchar(200), GROUP_ID a
// reference to GROUPS), both prepared, one item sending all ten columns.
//   compare:      the comparison of the two databases for the item (equal: every row read).
//   raw compare:  both tables read with "select ... order by DD_REPL_DB, DD_REPL_KEY", every
//                 column taken as text, as a plain client would read them to compare.
//   snapshot:     the snapshot export of the item into a file (with its checksum).
//   raw snapshot: the same rows and columns, read in one cursor as text (references as
//                 their row identity) and written with the same writer to a file.
// Every stage runs in a child process of its own; peak MB is that process's peak resident
// memory. The bench exits 1 when compare finds the databases different.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ItemsSchema.h"
#include "bench/StageProcess.h"
#include "engine/Compare.h"
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/Snapshot.h"
#include "fib/FIBCreateDatabase.h"
#include "schema/ConfigSchema.h"
#include "tests/support/TestDatabases.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using bench::kGroups;
const auto& kColumns = bench::kItemColumns;

struct TPaths {
    fs::path Dir;
    std::string Config() const { return (Dir / "config.gdb").string(); }
    std::string Sender() const { return (Dir / "sender.gdb").string(); }
    std::string Receiver() const { return (Dir / "receiver.gdb").string(); }
    std::string File() const { return (Dir / "snapshot.swp").string(); }
    std::string RawFile() const { return (Dir / "raw.swp").string(); }
};

// Both databases with the same rows, then prepared.
double StageSetup(const TPaths& p, int rows) {
    const auto start = Clock::now();
    configschema::CreateDatabase(p.Config(), testdb::kUser, testdb::kPassword, false);
    auto config = testdb::OpenConnection(p.Config());
    bench::ConfigureItemsItem(config);
    for (int side = 1; side <= 2; ++side) {
        const std::string path = side == 1 ? p.Sender() : p.Receiver();
        TFIBCreateOptions options;
        options.ForcedWrites = false;
        fib::CreateDialect1Database(path, options);
        auto work = testdb::OpenConnection(path);
        bench::CreateItemsTables(work);
        TFIBQuery insert(work.db.get(), work.tr.get());
        insert.SetSQL("insert into ITEMS values (:ID, :NAME, :CODE, :QTY, :PRICE, :RATE, :WEIGHT, :MADE, :NOTE, :GROUP_ID)");
        // The receiver gets the rows in the other order.
        for (int n = 1; n <= rows; ++n) {
            const int i = side == 1 ? n : rows + 1 - n;
            char code[16];
            std::snprintf(code, sizeof code, "C%010d", i);
            insert.ParamByName("ID").SetAsInteger(i);
            insert.ParamByName("NAME").SetAsString("item " + std::to_string(i));
            insert.ParamByName("CODE").SetAsString(code);
            insert.ParamByName("QTY").SetAsInteger(i % 1000);
            insert.ParamByName("PRICE").SetAsDouble(i * 1.25);
            insert.ParamByName("RATE").SetAsDouble((i % 10000) / 10000.0);
            insert.ParamByName("WEIGHT").SetAsDouble(i * 0.5);
            insert.ParamByName("MADE").SetAsDateTime(fib::EncodeDateTime(2026, 1 + i % 12, 1 + i % 28));
            insert.ParamByName("NOTE").SetAsString("note of item " + std::to_string(i) + ", with some words to carry");
            insert.ParamByName("GROUP_ID").SetAsInteger(1 + i % kGroups);
            insert.ExecQuery();
            if (n % 50000 == 0) work.tr->CommitRetaining();
        }
        work.tr->CommitRetaining();
        TReplicator r;
        r.SetWorkDB(work.db.get());
        r.SetTran(work.tr.get());
        r.SetConfigDB(config.db.get());
        r.SetCfgTran(config.tr.get());
        r.PrepareDatabase(side, 1);
        work.tr->Commit();
        work.db->Close();
    }
    return Seconds(start);
}

double StageCompare(const TPaths& p, std::string& verdict) {
    auto sender = testdb::OpenConnection(p.Sender());
    auto receiver = testdb::OpenConnection(p.Receiver());
    auto config = testdb::OpenConnection(p.Config());
    compare::TRequest request;
    request.Item = 1;
    const auto start = Clock::now();
    const auto result = compare::Compare({sender.db.get(), receiver.db.get(), config.db.get(), config.tr.get()}, request);
    const double seconds = Seconds(start);
    std::int64_t equal = 0;
    for (const auto& t : result.Tables) equal += t.Equal;
    verdict = (result.Same() ? "equal " : "different ") + std::to_string(equal);
    return seconds;
}

const char* const kRawSelect =
    "select DD_REPL_DB, DD_REPL_KEY, ID, NAME, CODE, QTY, PRICE, RATE, WEIGHT, MADE, NOTE, GROUP_ID from ITEMS "
    "order by DD_REPL_DB, DD_REPL_KEY";

double StageRawCompare(const TPaths& p) {
    auto sender = testdb::OpenConnection(p.Sender());
    auto receiver = testdb::OpenConnection(p.Receiver());
    const auto start = Clock::now();
    for (auto* side : {&sender, &receiver}) {
        TFIBQuery q(side->db.get(), side->tr.get());
        q.SetSQL(kRawSelect);
        std::string value;
        for (q.ExecQuery(); !q.Eof(); q.Next())
            for (int i = 0; i < 12; ++i) value = q.Fields(i).AsString();
    }
    return Seconds(start);
}

double StageSnapshot(const TPaths& p) {
    auto sender = testdb::OpenConnection(p.Sender());
    auto config = testdb::OpenConnection(p.Config());
    TReplicator r;
    r.SetWorkDB(sender.db.get());
    r.SetTran(sender.tr.get());
    r.SetConfigDB(config.db.get());
    r.SetCfgTran(config.tr.get());
    r.FileName = p.File();
    snapshot::TSnapshotOutcome outcome;
    const auto start = Clock::now();
    if (!snapshot::CreateSnapshot(r, nullptr, 1, {}, outcome)) throw std::runtime_error("snapshot: " + r.LastError());
    return Seconds(start);
}

double StageRawSnapshot(const TPaths& p) {
    auto sender = testdb::OpenConnection(p.Sender());
    const auto start = Clock::now();
    std::ofstream file(p.RawFile(), std::ios::binary | std::ios::trunc);
    TLogTransportWriter writer(file);
    std::int32_t id = 0;
    for (const char* sql :
         {"select DD_REPL_DB, DD_REPL_KEY, cast(ID as varchar(255)) from GROUPS order by DD_REPL_DB, DD_REPL_KEY",
          "select I.DD_REPL_DB, I.DD_REPL_KEY, cast(I.ID as varchar(255)), cast(I.NAME as varchar(255)), cast(I.CODE as "
          "varchar(255)), cast(I.QTY as varchar(255)), cast(I.PRICE as varchar(255)), cast(I.RATE as varchar(255)), "
          "cast(I.WEIGHT as varchar(255)), cast(I.MADE as varchar(255)), cast(I.NOTE as varchar(255)), (select '(' || "
          "G.DD_REPL_DB || ',' || G.DD_REPL_KEY || ')' from GROUPS G where G.ID = I.GROUP_ID) from ITEMS I order by "
          "I.DD_REPL_DB, I.DD_REPL_KEY"}) {
        const bool items = std::strstr(sql, "ITEMS") != nullptr;
        TFIBQuery q(sender.db.get(), sender.tr.get());
        q.SetParamCheck(false);
        q.SetSQL(sql);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            ++id;
            writer.WriteOperation({id, items ? "ITEMS" : "GROUPS", 'S', q.Fields(0).AsInteger(), q.Fields(1).AsInteger()});
            for (int i = 2; i < (items ? 12 : 3); ++i)
                writer.WriteValue({items ? kColumns[i - 2] : "ID", id, "", q.Fields(i).IsNull() ? "" : q.Fields(i).AsString()});
        }
    }
    file.flush();
    return Seconds(start);
}

int RunStage(char** argv) {
    const std::string stage = argv[2];
    const TPaths p{argv[3]};
    const int rows = std::atoi(argv[4]);
    double seconds = 0;
    std::string text;
    if (stage == "setup") seconds = StageSetup(p, rows);
    else if (stage == "compare") seconds = StageCompare(p, text);
    else if (stage == "raw-compare") seconds = StageRawCompare(p);
    else if (stage == "snapshot") seconds = StageSnapshot(p);
    else if (stage == "raw-snapshot") seconds = StageRawSnapshot(p);
    else throw std::runtime_error("unknown stage " + stage);
    std::printf("%.6f %s\n", seconds, text.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 5 && std::strcmp(argv[1], "--stage") == 0) return RunStage(argv);
        std::vector<int> sizes = {100000, 1000000};
        int runs = 0;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
                sizes.clear();
                std::istringstream list(argv[++i]);
                for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::stoi(n));
            } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
                runs = std::stoi(argv[++i]);
            } else {
                std::fprintf(stderr, "usage: agreement_bench [--rows N[,N...]] [--runs R]\n");
                return 2;
            }
        }
        bool allEqual = true;
        std::printf("%-9s %-9s %10s %10s %7s %10s %12s\n", "rows", "stage", "quillon s", "raw s", "ratio", "peak MB",
                    "raw peak MB");
        for (const int rows : sizes) {
            const fs::path dir = fs::temp_directory_path() / ("quillon-agreement-bench-" + std::to_string(rows));
            fs::remove_all(dir);
            fs::create_directories(dir);
            auto stage = [&](const std::string& name) {
                return bench::Spawn({"--stage", name, dir.string(), std::to_string(rows)});
            };
            const auto setup = stage("setup");
            std::fprintf(stderr, "%d rows set up in %.1f s\n", rows, setup.Seconds);
            // The raw read goes first in every run, so that neither side gains from the
            // other's warm file cache; times are medians, memory the largest.
            const int runCount = runs > 0 ? runs : (rows <= 100000 ? 3 : 1);
            for (const char* name : {"compare", "snapshot"}) {
                std::vector<double> own, raw;
                long ownKb = 0, rawKb = 0;
                for (int run = 0; run < runCount; ++run) {
                    const auto r = stage(std::string("raw-") + name);
                    const auto o = stage(name);
                    raw.push_back(r.Seconds);
                    own.push_back(o.Seconds);
                    rawKb = std::max(rawKb, r.PeakKb);
                    ownKb = std::max(ownKb, o.PeakKb);
                    if (std::string(name) == "compare" && o.Text.rfind("equal ", 0) != 0) {
                        allEqual = false;
                        std::fprintf(stderr, "compare: %s\n", o.Text.c_str());
                    }
                }
                std::printf("%-9d %-9s %10.2f %10.2f %6.2fx %10.1f %12.1f\n", rows, name, Median(own), Median(raw),
                            Median(own) / Median(raw), ownKb / 1024.0, rawKb / 1024.0);
                std::fflush(stdout);
            }
            fs::remove_all(dir);
        }
        return allEqual ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "agreement_bench: %s\n", e.what());
        return 1;
    }
}
