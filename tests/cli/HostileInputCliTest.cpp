// quillon-cli given the wrong file, an odd file or a file that is still arriving: each run
// ends within seconds with a clear message and its exit status, destroys nothing, loads
// nothing beyond what was checked, and stays small in memory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/cli/CliPair.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A run that reads what it should not (a device, a huge file) takes hundreds of MB; an
// embedded import of a small file stays far below this.
constexpr long kSmallMemoryKb = 160 * 1024;
// No case needs more than a few seconds; a run that hangs is killed at this limit.
constexpr int kTimeoutSeconds = 30;

// The ASSERT returns only from this helper, so a failed mkfifo does not stop the calling test by
// itself.
void MakeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// A file of that size that takes no disk space.
void MakeSparseFile(const fs::path& path, std::uintmax_t size) {
    // The file is created empty and then grown, so the size is a hole that reads as zeros. It is
    // called with 1 << 30, which is 1 GiB.
    std::ofstream(path).close();
    fs::resize_file(path, size);
}

// Sets the time of the last change back, as for a file copied a while ago.
void MakeOld(const fs::path& path) {
    // Five minutes back lies well past the 60-second settle time used by the inbox test, so the
    // import treats the file as finished.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(5));
}

// The files that process pid holds open.
Strings OpenFiles(pid_t pid) {
    // The list is read from the /proc/pid/fd symlinks. If the process has ended, the directory
    // error leaves the list empty, and any entry whose link cannot be read is skipped.
    Strings files;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const auto target = fs::read_symlink(entry.path(), ec);
        if (!ec) files.push_back(target.string());
    }
    return files;
}

// Waits until process pid runs quillon-cli and holds file open; false when it ends or 20 s
// pass first.
bool WaitUntilOpen(pid_t pid, const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const fs::path program = fs::canonical(QUILLON_CLI);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        // Until the child execs, /proc/pid/exe still names the launching program. Comparing it
        // with the canonical quillon-cli path makes sure that an open file found here belongs to
        // the CLI itself.
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != program) continue;
        const Strings open = OpenFiles(pid);
        if (std::find(open.begin(), open.end(), file.string()) != open.end()) return true;
        // Polling every millisecond catches the short time during which the import holds the file
        // open.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Lists the regular entries in a folder that do not start with a dot, sorted. This hides the
// .quillon.lock file and the failed/ and done/ subfolders from the inbox checks.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (!e.is_directory() && e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether `sha256sum -c` accepts the checksum file in its folder.
bool Sha256sumAccepts(const fs::path& checksum) {
    // sha256sum -c finds the files named in the checksum file relative to the working directory,
    // hence the cd into the checksum file's folder.
    return clitest::Shell("cd " + clitest::ShellQuote(checksum.parent_path().string()) + " && sha256sum -c " +
                          clitest::ShellQuote(checksum.filename().string()) + " >/dev/null 2>&1 && echo ok") ==
           "ok\n";
}

class HostileInputCliTest : public CliPairTest {
protected:
    // Exports item 1 from its first operation into file.
    clitest::CliRun ExportTo(const fs::path& file, int start = 1) {
        // Runs under kTimeoutSeconds so that a hang ends as TimedOut instead of blocking the
        // suite. start picks the first operation number to export.
        return Cli(Join({"export"}, On(Sender, {"--item", "1", "--start", std::to_string(start), "--file", file.string()})),
                   "", kTimeoutSeconds);
    }
    Strings ReceivedRows() { return Rows(Receiver, "select ID, NAME from T order by ID"); }
    Strings TemporaryLog() { return Rows(Receiver, "select count(*) from DD_TMP_LOG"); }

    // What every hostile case must show.
    static void ExpectQuickAndSmall(const clitest::CliRun& run) {
        EXPECT_FALSE(run.TimedOut) << "still running after " << kTimeoutSeconds << " s";
        EXPECT_LT(run.PeakKb, kSmallMemoryKb);
    }
};

TEST_F(HostileInputCliTest, AnExportReplacesOnlyAnEmptyOrALogTransportFile) {
    Sql(Sender, "insert into T (ID, NAME) values (1, 'one')");
    const fs::path own = Dir / "own.swp", bare = Dir / "bare.swp", empty = Dir / "empty.swp", text = Dir / "notes.txt",
                   fifo = Dir / "fifo", folder = Dir / "folder", noSum = Dir / "no-sum.swp";
    // The setup makes one earlier export with its checksum, one without it, an empty file, a text
    // file, a FIFO, an empty folder, and a name whose .sha256 file beside it holds text that is no
    // checksum line.
    ASSERT_EQ(ExportTo(own).Exit, 0);
    ASSERT_EQ(ExportTo(bare).Exit, 0);
    fs::remove(bare.string() + ".sha256");
    std::ofstream(empty).close();
    std::ofstream(text) << "minutes of the meeting\n";
    MakeFifo(fifo);
    fs::create_directory(folder);
    std::ofstream(noSum.string() + ".sha256") << "the sums of the quarter\n";

    // The sender, receiver and configuration databases share this reason, which also marks the
    // cases whose bytes are not compared afterwards.
    const std::string database = "it is a Firebird database, not a log-transport file";
    const struct {
        std::string what;
        fs::path target;
        std::string refused;  // the file named in the refusal
        std::string reason;   // empty: the export replaces the file
    } cases[] = {
        {"the sender's own database, which the export has open", Sender, Sender, database},
        {"the receiver's database", Receiver, Receiver, database},
        {"the configuration database", Config, Config, database},
        {"a text file", text, text, "it holds something other than a log-transport file"},
        {"a FIFO", fifo, fifo, "it is a FIFO, not a regular file"},
        {"a device", "/dev/null", "/dev/null", "it is a device, not a regular file"},
        {"a folder", folder, folder, "it is a folder, not a regular file"},
        {"a checksum file beside it that is none", noSum, noSum.string() + ".sha256", "it holds no checksum line"},
        {"an earlier export", own, "", ""},
        {"a log-transport file without its checksum", bare, "", ""},
        {"an empty file", empty, "", ""},
        {"a new name", Dir / "new.swp", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A FIFO, a device or a folder has no content to snapshot. Reading a FIFO here would also
        // block.
        const bool regular = fs::is_regular_file(c.target);
        const std::string before = regular ? clitest::ReadAll(c.target) : "";
        // The history count is taken before each run so that a refused export can be shown to
        // record nothing.
        const Strings history = Rows(Config, "select count(*) from DD_REPL_HISTORY");
        const auto run = ExportTo(c.target);
        ExpectQuickAndSmall(run);
        if (c.reason.empty()) {
            EXPECT_EQ(run.Exit, 0) << run.Err;
            // A replaced or new target must get a fresh checksum file beside it that sha256sum -c
            // accepts.
            EXPECT_TRUE(Sha256sumAccepts(c.target.string() + ".sha256"));
            continue;
        }
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Err.find("error: The export does not replace \"" + c.refused + "\": " + c.reason +
                               ". Name another file, or move this one away first."),
                  std::string::npos)
            << run.Err;
        EXPECT_EQ(Rows(Config, "select count(*) from DD_REPL_HISTORY"), history) << "no export recorded";
        // A database the export had open may have had its header touched; the others keep every byte.
        if (regular && c.reason != database) {
            EXPECT_EQ(clitest::ReadAll(c.target), before);
        }
    }
    // After all twelve cases the sender still has its one row, the receiver has none and the item
    // description is unchanged. The FIFO, the device and the folder are still what they were.
    EXPECT_EQ(Rows(Sender, "select ID, NAME from T"), Strings{"1|one"});
    EXPECT_EQ(Rows(Receiver, "select count(*) from T"), Strings{"0"});
    EXPECT_EQ(Rows(Config, "select DESCR from DD_REPL_ITEMS"), Strings{"A to B"});
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_empty(folder));
    // A refused or finished export must not leave a .part file in the folder.
    for (const auto& name : Names(Dir))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name << ": no temporary file is left behind";
}

TEST_F(HostileInputCliTest, ChecksumPasswordAndTransportFilesAreReadOnlyWhenSmallAndRegular) {
    Sql(Sender, "insert into T (ID, NAME) values (1, 'one')");
    const fs::path good = Dir / "good.swp";
    ASSERT_EQ(ExportTo(good).Exit, 0);
    // The Huge case makes a 1 GiB sparse file, far past the 65536-byte limit. The transport file
    // has no Huge case in the table.
    const std::string fifo = "it is a FIFO, not a regular file", device = "it is a device, not a regular file",
                      large = "it is larger than 65536 bytes";
    enum Place { Checksum, Transport, Password };
    enum Kind { Fifo, DevZero, Huge };
    const struct {
        Place place;
        Kind kind;
        std::string reason;
    } cases[] = {
        {Checksum, Fifo, fifo},      {Checksum, DevZero, device},  {Checksum, Huge, large},
        {Transport, Fifo, fifo},     {Transport, DevZero, device}, {Password, Fifo, fifo},
        {Password, DevZero, device}, {Password, Huge, large},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own folder, case1 to case8, so that one case's odd file cannot affect
        // the next.
        const fs::path folder = Dir / ("case" + std::to_string(++n));
        SCOPED_TRACE(folder.filename().string());
        fs::create_directory(folder);
        const fs::path file = folder / "t.swp", checksum = folder / "t.swp.sha256", password = folder / "password";
        // odd is the one path that is made hostile. The transport and checksum are copied from the
        // good export only where they are not the odd one.
        const fs::path odd = c.place == Checksum ? checksum : c.place == Transport ? file : password;
        if (c.place != Transport) fs::copy_file(good, file);
        // In the password cases the transport and its checksum are both valid, so the refusal can
        // only come from the password file.
        if (c.place == Password) fs::copy_file(good.string() + ".sha256", checksum);
        if (c.kind == Fifo) MakeFifo(odd);
        // A symlink to /dev/zero gives a device that never ends, so a reader without a size or
        // type check would run until the timeout or exhaust memory.
        if (c.kind == DevZero) fs::create_symlink("/dev/zero", odd);
        if (c.kind == Huge) MakeSparseFile(odd, std::uintmax_t{1} << 30);
        Strings args = On(Receiver, {"--file", file.string()});
        if (c.place == Password) args = Join(args, {"--password-file", password.string()});
        const auto run = Cli(Join({"import"}, args), "", kTimeoutSeconds);
        ExpectQuickAndSmall(run);
        EXPECT_EQ(run.Exit, 1);
        // The password error uses a lowercase "cannot" and no quotes, unlike the other two
        // messages. Only the checksum error adds "nothing was loaded".
        const std::string said =
            c.place == Checksum    ? "error: Cannot read the checksum file \"" + checksum.string() + "\": " + c.reason +
                                         "; nothing was loaded"
            : c.place == Transport ? "error: Cannot read the log-transport file \"" + file.string() + "\": " + c.reason
                                   : "error: cannot read password file " + password.string() + ": " + c.reason;
        EXPECT_NE(run.Err.find(said), std::string::npos) << run.Err;
        EXPECT_EQ(TemporaryLog(), Strings{"0"});
    }
    // None of the eight refused imports loaded a row into T.
    EXPECT_EQ(ReceivedRows(), Strings{});
    // The same file, read from a plain path, imports.
    const auto run = Cli(Join({"import"}, On(Receiver, {"--file", good.string()})), "", kTimeoutSeconds);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(ReceivedRows(), Strings{"1|one"});
}

TEST_F(HostileInputCliTest, AFileThatGrowsDuringTheImportIsLoadedOnlyAsFarAsItWasChecked) {
    // 5000 inserts give the first export operations 1 to 5000.
    Sql(Sender,
        "execute block as declare i integer = 1; begin while (i <= 5000) do begin insert into T (ID, NAME) values "
        "(:i, 'row'); i = i + 1; end end");
    const fs::path file = Dir / "big.swp", more = Dir / "more.swp";
    ASSERT_EQ(ExportTo(file).Exit, 0);
    Sql(Sender,
        "execute block as declare i integer = 5001; begin while (i <= 5300) do begin insert into T (ID, NAME) values "
        "(:i, 'late'); i = i + 1; end end");
    // The second export starts at operation 5001 and holds the 300 later rows. Its bytes are the
    // whole records that get appended to the first file.
    ASSERT_EQ(ExportTo(more, 5001).Exit, 0);
    const std::string appended = clitest::ReadAll(more);

    // The import runs in the background, so the file can be changed while the process is reading
    // it.
    clitest::CliProcess import(Join({"import"}, On(Receiver, {"--file", file.string()})), Dir,
                               std::string("ISC_USER=") + testdb::kUser, kTimeoutSeconds);
    ASSERT_TRUE(WaitUntilOpen(import.Pid(), file)) << "the import never opened " << file;
    // 300 more operations arrive at the end of the file while the import reads it: whole
    // records, a file that reads well, but not the bytes its checksum covers.
    {
        // The stream is opened in append mode and closed at the end of the block, so the bytes are
        // on disk before the open-file check.
        std::ofstream grow(file, std::ios::binary | std::ios::app);
        grow << appended;
    }
    // If the import had already closed the file, the append happened too late to test anything, so
    // the case fails instead of passing by chance.
    const Strings stillOpen = OpenFiles(import.Pid());
    EXPECT_NE(std::find(stillOpen.begin(), stillOpen.end(), file.string()), stillOpen.end())
        << "the file grew after the import was done with it; the case shows nothing";
    const auto run = import.Wait();
    ExpectQuickAndSmall(run);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // Only the 5000 rows that the checksum covered are loaded; the 300 appended operations are
    // ignored.
    EXPECT_EQ(Rows(Receiver, "select count(*), max(ID) from T"), Strings{"5000|5000"});
    auto receiver = testdb::OpenConnection(Receiver);
    const auto loaded = testdb::LoadedOperations(receiver);
    // The test's own connection is closed so that it no longer holds the receiver database open.
    receiver.db->Close();
    EXPECT_EQ(loaded.size(), 5000u);
    // The map is ordered by operation, so rbegin gives the last one loaded, which is operation
    // 5000.
    EXPECT_EQ(loaded.rbegin()->second, 5000);
    EXPECT_EQ(TemporaryLog(), Strings{"0"});
}

TEST_F(HostileInputCliTest, AnInboxLeavesFilesStillArrivingForTheNextRun) {
    const fs::path inbox = Dir / "inbox", staging = Dir / "staging";
    fs::create_directories(inbox);
    fs::create_directories(staging);
    // The item1_ names sort by operation into a, b, c. other belongs to item 2, and manual does
    // not follow the naming pattern.
    const std::string a = "item1_0000000001-0000000001.swp", b = "item1_0000000002-0000000002.swp",
                      c = "item1_0000000003-0000000003.swp", other = "item2_0000000001-0000000001.swp",
                      manual = "manual.swp";
    const char* names[] = {"one", "two", "three"};
    for (int id = 1; id <= 3; ++id) {
        Sql(Sender, "insert into T (ID, NAME) values (" + std::to_string(id) + ", '" + names[id - 1] + "')");
        // Each export starts at its own ID, so op1, op2 and op3 each carry a single insert.
        ASSERT_EQ(ExportTo(staging / ("op" + std::to_string(id)), id).Exit, 0);
    }
    auto place = [&](const std::string& from, const std::string& name, bool withChecksum) {
        fs::copy_file(staging / from, inbox / name);
        if (withChecksum) fs::copy_file(staging / (from + ".sha256"), inbox / (name + ".sha256"));
    };
    place("op1", a, true);
    place("op2", b, false);  // its checksum is still on the way
    place("op3", c, true);
    place("op1", other, false);
    MakeFifo(inbox / (other + ".sha256"));  // a checksum file that is no file
    // Every file placed so far is aged. manual is copied only after this step, so it counts as
    // still being written.
    for (const auto& name : Names(inbox)) MakeOld(inbox / name);
    place("op1", manual, true);  // being written just now

    const std::string settle = "QUILLON_INBOX_SETTLE=60";
    const Strings inboxArgs = On(Receiver, {"--inbox", inbox.string()});
    // An unreadable settle value is a runtime error with exit 1, and the message gives the range
    // of 0 to 86400 seconds.
    auto run = Cli(Join({"import"}, inboxArgs), "QUILLON_INBOX_SETTLE=soon", kTimeoutSeconds);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("error: QUILLON_INBOX_SETTLE needs a number of seconds from 0 to 86400, not \"soon\""),
              std::string::npos)
        << run.Err;

    run = Cli(Join({"import"}, inboxArgs), settle, kTimeoutSeconds);
    ExpectQuickAndSmall(run);
    // Only a is imported. b waits for its checksum, and c waits because it comes after b. manual
    // changed too recently, and other is refused and moved to failed/ because its checksum is a
    // FIFO.
    EXPECT_EQ(run.Exit, 1) << "a file was refused: " << run.Err;
    for (const std::string& line :
         {"Importing " + (inbox / a).string(),
          "warning: " + b + " is left for the next run: its checksum file " + b + ".sha256 has not arrived",
          c + " is left for the next run: it comes after " + b + ", which waits",
          manual + " is left for the next run: it changed ",
          "error: refused " + other + ": Cannot read the checksum file \"" + (inbox / other).string() +
              ".sha256\": it is a FIFO, not a regular file; nothing was loaded",
          "Imported 1 file(s) from " + inbox.string() + "; refused 1 (see " + (inbox / "failed").string() +
              "); 3 left for the next run"})
        EXPECT_NE(run.Err.find(line), std::string::npos) << line << "\n" << run.Err;
    EXPECT_EQ(ReceivedRows(), Strings{"1|one"});
    // a and its checksum have left the inbox, while the three waiting files stay in place with
    // whatever checksums they have.
    EXPECT_EQ(Names(inbox), (Strings{b, c, c + ".sha256", manual, manual + ".sha256"}));
    // The refused file goes to failed/ with a .reason file, and its FIFO checksum is moved there
    // unchanged.
    EXPECT_EQ(Names(inbox / "failed"), (Strings{other, other + ".reason", other + ".sha256"}));
    EXPECT_TRUE(fs::is_fifo(inbox / "failed" / (other + ".sha256")));

    // The checksum arrives and the copying ends: the next run takes the rest, in order.
    fs::copy_file(staging / "op2.sha256", inbox / (b + ".sha256"));
    // Aging again lets manual settle, so b, c and manual are all taken in the second run.
    for (const auto& name : Names(inbox)) MakeOld(inbox / name);
    run = Cli(Join({"import"}, inboxArgs), settle, kTimeoutSeconds);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Err.find("Imported 3 file(s) from " + inbox.string() + "\n"), std::string::npos) << run.Err;
    EXPECT_EQ(ReceivedRows(), (Strings{"1|one", "2|two", "3|three"}));
    EXPECT_EQ(Names(inbox), Strings{});
}

TEST_F(HostileInputCliTest, APasswordLeavesTheProcessListOnceRead) {
    const fs::path inbox = Dir / "inbox";
    fs::create_directories(inbox);
    const std::string secret = "Sesame-4711";
    // The same secret is passed in three forms: as a separate value, joined with =, and as the
    // configuration password.
    const Strings cases[] = {{"--password", secret}, {"--password=" + secret}, {"--config-password", secret}};
    for (const auto& passwordArgs : cases) {
        SCOPED_TRACE(passwordArgs[0]);
        // Another import holds the inbox, so this one waits where its arguments can be read.
        const fs::path lockPath = inbox / ".quillon.lock";
        // An exclusive flock on the inbox lock file makes the import wait under --wait 20.
        // O_CLOEXEC keeps this descriptor out of the child.
        const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        clitest::CliProcess import(
            Join(Join({"import"}, On(Receiver, {"--inbox", inbox.string(), "--wait", "20"})), passwordArgs), Dir,
            std::string("ISC_USER=") + testdb::kUser, kTimeoutSeconds);
        // Once the import has the lock file open, it has parsed its arguments and is blocked, so
        // its command line can be read.
        ASSERT_TRUE(WaitUntilOpen(import.Pid(), lockPath));
        // /proc/pid/cmdline separates the arguments with NUL bytes, which become spaces here.
        std::string arguments = clitest::ReadAll("/proc/" + std::to_string(import.Pid()) + "/cmdline");
        std::replace(arguments.begin(), arguments.end(), '\0', ' ');
        EXPECT_EQ(arguments.find(secret), std::string::npos) << arguments;
        // The option name must stay visible with its value overwritten as x, for example
        // "--password x" or "--password=x".
        EXPECT_NE(arguments.find(passwordArgs[0].substr(0, passwordArgs[0].find('=')) +
                                 (passwordArgs.size() == 1 ? "=x" : " x")),
                  std::string::npos)
            << arguments;
        ::close(lock);
        const auto run = import.Wait();
        EXPECT_EQ(run.Exit, 0) << run.Err;
    }
    const auto help = Cli({"import", "--help"});
    EXPECT_NE(help.Out.find("--password-file or $ISC_PASSWORD keep it private"), std::string::npos) << help.Out;
}

TEST_F(HostileInputCliTest, NamesWithALineBreakOrABackslashGetTheChecksumLineOfSha256sum) {
    Sql(Sender, "insert into T (ID, NAME) values (1, 'one')");
    const fs::path names = Dir / "names", inbox = Dir / "inbox";
    fs::create_directories(names);
    fs::create_directories(inbox);
    // The names hold a line break, a backslash, a carriage return, and nothing odd at all.
    for (const std::string name : {"line\nbreak.swp", "back\\slash.swp", "carriage\rreturn.swp", "plain.swp"}) {
        SCOPED_TRACE(name);
        const fs::path file = names / name;
        const auto exported = ExportTo(file);
        ASSERT_EQ(exported.Exit, 0) << exported.Err;
        // Byte for byte what sha256sum itself writes for that name.
        EXPECT_EQ(clitest::ReadAll(file.string() + ".sha256"),
                  clitest::Shell("cd " + clitest::ShellQuote(names.string()) + " && sha256sum " +
                                 clitest::ShellQuote(name)));
        EXPECT_TRUE(Sha256sumAccepts(file.string() + ".sha256"));

        // An inbox reads the line back, and its done/ copy names the file the same way.
        fs::copy_file(file, inbox / name);
        fs::copy_file(file.string() + ".sha256", inbox / (name + ".sha256"));
        // A settle time of 0 lets the files that were just copied import at once.
        auto run = Cli(Join({"import"}, On(Receiver, {"--inbox", inbox.string()})), "QUILLON_INBOX_SETTLE=0",
                       kTimeoutSeconds);
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_TRUE(Sha256sumAccepts(inbox / "done" / (name + ".sha256")));

        // The digest in that line is the one compared.
        std::string line = clitest::ReadAll(file.string() + ".sha256");
        // In an escaped line the digest starts after the leading backslash. The first digest
        // character is flipped: '0' becomes '1' and anything else becomes '0'.
        const std::size_t digit = line[0] == '\\' ? 1 : 0;
        line[digit] = line[digit] == '0' ? '1' : '0';
        std::ofstream(file.string() + ".sha256", std::ios::trunc) << line;
        run = Cli(Join({"import"}, On(Receiver, {"--file", file.string()})), "", kTimeoutSeconds);
        EXPECT_EQ(run.Exit, 1);
        // The import compares the digest read from that line, so changing one digit makes it
        // refuse the file with exit 1.
        EXPECT_NE(run.Err.find("does not match its checksum"), std::string::npos) << run.Err;
    }
    // All four exports carry the same single insert, so the receiver ends with that one row.
    EXPECT_EQ(ReceivedRows(), Strings{"1|one"});
}

}  // namespace
