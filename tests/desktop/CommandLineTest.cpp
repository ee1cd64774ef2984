// The batch command line: which argument lists start a job, with which values.
#include <gtest/gtest.h>

#include "ui/CommandLine.h"

using quillon::ParseBatchArguments;
using quillon::TBatchOptions;

namespace {

// The work database preset handed to the parser; every expected value built by Options carries it
// as DbName, so only a /db argument may change it, and a blank preset forces /db to be given.
const QString kDbPreset = "/data/work.gdb";
// The configuration preset; Options always expects it with CfgNameGiven left false, so only a /cb
// argument both replaces the name and marks it given.
const QString kCfgPreset = "/opt/quillon/Db/replcfg.gdb";

// One argument list paired with the full options the parser must produce from it.
struct Accepted {
    QStringList Args;
    TBatchOptions Expected;
};

// Builds the expected options most cases share; ResultFileName and StartOp keep the values a
// default-constructed TBatchOptions holds, so a case such as "/so0" expecting plain Options shows
// that 0 leaves StartOp at that default.
TBatchOptions Options(QString mode, std::int32_t id, QString user = "ops", QString password = "pw",
                      QString db = kDbPreset) {
    TBatchOptions o;
    o.Mode = mode;
    o.ItemId = id;
    o.UserName = user;
    o.Password = password;
    o.DbName = db;
    o.CfgName = kCfgPreset;
    return o;
}

// Copies the options and applies one lambda, for the few cases that differ in a field Options
// takes no parameter for.
template <class F>
TBatchOptions With(TBatchOptions o, F change) {
    change(o);
    return o;
}

// Compares by rendering both sides to one string, so a mismatch prints every field next to each
// other with the argument list; only fields named in the rendering are compared.
void ExpectSame(const TBatchOptions& a, const TBatchOptions& b, const QStringList& args) {
    const auto show = [](const TBatchOptions& o) {
        // The seven-argument arg fills %1 to %7, and each chained arg then fills the lowest marker
        // left, so ItemId lands in %8 and StartOp in %9.
        return QString("mode=%1 fr=%2 db=%3 cb=%4(%5) us=%6 pw=%7 id=%8 so=%9")
            .arg(o.Mode, o.ResultFileName, o.DbName, o.CfgName, o.CfgNameGiven ? "given" : "preset", o.UserName,
                 o.Password)
            .arg(o.ItemId)
            .arg(o.StartOp)
            .toStdString();
    };
    EXPECT_EQ(show(a), show(b)) << args.join(' ').toStdString();
}

}  // namespace

TEST(CommandLineTest, AcceptedCommandLinesFillTheValues) {
    const Accepted cases[] = {
        {{"/ex", "/usops", "/pwpw", "/id3"}, Options("e", 3)},
        {{"/im", "/usops", "/pwpw", "/id9", "/fr/tmp/in.swp"},
         With(Options("i", 9), [](auto& o) { o.ResultFileName = "/tmp/in.swp"; })},
        // Codes ignore case and only their two letters count; values keep their case.
        {{"-EX", "/USOps", "/PwPassWord", "/Id3"}, Options("e", 3, "Ops", "PassWord")},
        {{"/export", "/usops", "/pwpw", "/id3"}, Options("e", 3)},
        {{"-Import", "/usops", "/pwpw", "/id3"}, Options("i", 3)},
        // An unknown code is ignored; a later option overrides an earlier one.
        {{"/xx", "/ex", "/usa", "/usops", "/pwpw", "/id1", "/id3", "/im"}, Options("i", 3)},
        {{"/ex", "/usops", "/pwpw", "/id-7", "/so5", "/db/home/Ops/Sales.fdb", "/cbhost:/cfg.gdb"},
         With(Options("e", -7, "ops", "pw", "/home/Ops/Sales.fdb"),
              [](auto& o) {
                  // /so and /cb are the only options here that Options cannot express, so they are
                  // set by hand.
                  o.StartOp = 5;
                  o.CfgName = "host:/cfg.gdb";
                  o.CfgNameGiven = true;
              })},
        {{"/ex", "/usops", "/pwpw", "/id3", "/so0"}, Options("e", 3)},
        // Quotes inside a value: text before the first quote goes, then one pair.
        {{"/ex", "/usops", "/pw\"se cret\"", "/id3", "/db\"/my dbs/a.gdb"},
         Options("e", 3, "ops", "se cret", "/my dbs/a.gdb")},
        {{"/ex", "/usops", "/pwx\"y\"", "/id3", "/fr\""}, Options("e", 3, "ops", "y")},
        {{"/ex", "/usops", "/pwa\"b\"c", "/id3"}, Options("e", 3, "ops", "b\"c")},
        // Plain text is not a quote pair: a value may hold '=' and ';'.
        {{"/ex", "/usops", "/pwa=b;c", "/id2147483647"}, Options("e", 2147483647, "ops", "a=b;c")},
    };
    // Every case starts from a fresh TBatchOptions, so no value carries over from an earlier case.
    for (const auto& c : cases) {
        TBatchOptions parsed;
        EXPECT_TRUE(ParseBatchArguments(c.Args, kDbPreset, kCfgPreset, parsed)) << c.Args.join(' ').toStdString();
        ExpectSame(parsed, c.Expected, c.Args);
    }
}

// Each list must make the parser return false, whatever it leaves in the options.
TEST(CommandLineTest, RejectedCommandLines) {
    const QStringList cases[] = {
        {"/ex", "/us", "ops", "/pwpw", "/id3"},   // a blank after /us makes a stray argument
        {"/ex", "/usops", "/pwpw"},               // no item
        {"/ex", "/usops", "/pwpw", "/id0"},
        {"/ex", "/usops", "/pwpw", "/id3", "/soabc"},
        {"/ex", "/usops", "/pwpw", "/id3", "/so"},  // empty is not a number
        {"/ex", "/usops", "/pwpw", "/idx3"},
        {"/ex", "/usops", "/pwpw", "/id2147483648"},  // beyond 32 bits
        {"/ex", "/ex"},                           // no user, password or item
        {"/usops", "/pwpw", "/id3"},              // no mode
        {"/ex", "/pwpw", "/id3"},                 // no user
        {"/ex", "/usops", "/id3"},                // no password
        {"/ex", "/us\"\"", "/pwpw", "/id3"},      // a user name that quotes nothing
        {"/ex", "/usops", "/pwpw", "/id3", "/db"},   // an empty work database
        {"/ex", "/usops", "/pwpw", "/id3", "/cb"},   // an empty configuration database
        {"/ex", "/usops", "/pwpw", "/id3", "/"},     // too short
        {"/ex", "/usops", "/pwpw", "/id3", "ex"},    // no prefix
    };
    for (const auto& args : cases) {
        TBatchOptions parsed;
        EXPECT_FALSE(ParseBatchArguments(args, kDbPreset, kCfgPreset, parsed)) << args.join(' ').toStdString();
    }
    // With an empty work database preset and no /db, an otherwise complete command line is
    // refused.
    TBatchOptions parsed;
    EXPECT_FALSE(ParseBatchArguments({"/ex", "/usops", "/pwpw", "/id3"}, "", kCfgPreset, parsed))
        << "without a preset the work database must be named";
}

// The usage lines end in "\n\r" (line feed, then carriage return), and the text must match byte
// for byte.
TEST(CommandLineTest, UsageTextAndBatchDecision) {
    const std::string expected =
        "USAGE:  Replicator.exe /ex(Export) {/im(Import)}\n\r"
        "               /us<User name>\n\r"
        "               /pw<Password>\n\r"
        "               /id<Item id>\n\r"
        "               [/db<Database name>]\n\r"
        "               [/cb<Configuration database name>]\n\r"
        "               [/fr<Result file name>]\n\r"
        "               [/so<Start operation>]";
    EXPECT_EQ(std::string(quillon::kUsageText), expected);
    // A single argument, even a valid mode code, is not treated as a batch command line, while two
    // arguments are.
    EXPECT_FALSE(quillon::IsBatchCommandLine({}));
    EXPECT_FALSE(quillon::IsBatchCommandLine({"/ex"}));
    EXPECT_TRUE(quillon::IsBatchCommandLine({"/ex", "/ex"}));
}

// Display detection reads only three environment variables; the test saves and restores them
// around its cases.
TEST(CommandLineTest, NoDisplayWithoutAnXOrWaylandDisplayOrOffScreen) {
    const char* const names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    // Both the value and whether it was set are kept, since a variable set to empty and an unset
    // one differ when restoring.
    QByteArray saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        had[i] = qEnvironmentVariableIsSet(names[i]);
        saved[i] = qgetenv(names[i]);
    }
    // Cases: nothing set means no display; an X or Wayland display alone means one; the offscreen
    // platform means none even with an X display; another platform such as xcb with an X display
    // means one.
    const struct {
        const char* Values[3];  // "" unsets
        bool NoDisplay;
    } cases[] = {
        {{"", "", ""}, true},         {{":0", "", ""}, false},          {{"", "wayland-0", ""}, false},
        {{":0", "", "offscreen"}, true}, {{":0", "", "xcb"}, false},
    };
    for (const auto& c : cases) {
        // An empty string in the case unsets the variable rather than setting it to empty.
        for (int i = 0; i < 3; ++i)
            *c.Values[i] ? qputenv(names[i], c.Values[i]) : qunsetenv(names[i]);
        EXPECT_EQ(quillon::NoDisplay(), c.NoDisplay)
            << c.Values[0] << "|" << c.Values[1] << "|" << c.Values[2];
    }
    // Puts back each variable as it was, unsetting those that were unset before the test.
    for (int i = 0; i < 3; ++i) had[i] ? qputenv(names[i], saved[i]) : qunsetenv(names[i]);
}
