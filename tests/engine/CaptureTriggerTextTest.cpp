// The generated capture trigger texts, character by character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CaptureTriggerText.h"

namespace {

// Expected texts are written here line by line, independently of the generator.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::vector<TCaptureField> PlainFields(int count, int nameLength) {
    std::vector<TCaptureField> fields;
    for (int i = 1; i <= count; ++i) {
        std::string name = "F" + std::to_string(i);
        name.resize(nameLength, 'X');
        fields.push_back({name, "", ""});
    }
    return fields;
}

// Capture is off while the generator is raised or the transaction carries the replay mark.
const std::string kCaptureOff =
    "Semaphore = gen_id(DD_SEMAPHORE,0) + iif(rdb$get_context(\"USER_TRANSACTION\", \"DD_REPLAY\") is null, 0, 1)";

// A log trigger's text: its create line, its two variables and "begin ", then the rest.
std::string LogTrigger(const std::string& createLine, std::vector<std::string> rest) {
    rest.insert(rest.begin(), {createLine, "as ", "declare variable LogId integer; ",
                               "declare variable Semaphore integer; ", "begin "});
    return Lines(rest);
}

// The line that opens a log trigger's block when capture is on, and the operation an
// update logs: a take-over for a row that had no identity yet.
const std::string kCaptureOn = "if (:Semaphore=0) then begin ";
const std::string kUpdateOper = "iif(old.DD_REPL_KEY is null,\"S\",\"U\")";

// The capture test (test: the line opening its block) and the log row of a new operation
// on table, oper its SQL text, its row identity from rowOf ("new" or "old").
std::vector<std::string> NewLogRow(const std::string& test, const std::string& table, const std::string& oper,
                                   const std::string& rowOf) {
    return {kCaptureOff + "; ",
            test,
            "   LogId = gen_id(DD_LOG_ID_GEN,1); ",
            "   insert into DD_LOG ",
            "   (ID,TABLE_NAME,OPER,DD_REPL_DB, DD_REPL_KEY) ",
            "   values (:LogId,\"" + table + "\"," + oper + ", " + rowOf + ".DD_REPL_DB, " + rowOf + ".DD_REPL_KEY ); "};
}

// The capture test and the look-up of the log row of oper (its SQL text) on table's row
// that a continuation trigger adds its values to.
std::vector<std::string> ContinuedLogRow(const std::string& table, const std::string& oper) {
    return {kCaptureOff + "; ", kCaptureOn,
            "   for select id from dd_log where table_name=\"" + table + "\" and oper=" + oper +
                " and    dd_repl_db=new.dd_repl_db and dd_repl_key=new.dd_repl_key    order by dd_repl_key, "
                "table_name, oper, dd_repl_db, id into :LogId do LogId = :LogId; "};
}

// Joins lists of lines into one.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A trigger's name, position and text, compared as one.
std::string Described(const TTriggerStatement& t) { return t.Name + " @" + std::to_string(t.Position) + "\n" + t.Text; }

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

}  // namespace

TEST(CaptureTriggerTextTest, KeyTrigger) {
    EXPECT_EQ(triggertext::KeyTriggerText("ORDERS"),
              Lines({"create trigger DD_LOG_BI_ORDERS for ORDERS before insert or update position 99",
                     "as ",
                     "declare variable Semaphore Integer; ",
                     "begin ",
                     kCaptureOff + ";",
                     "if ((inserting and (Semaphore=0)) or (new.DD_REPL_KEY is null)) then ",
                     "begin ",
                     "   new.DD_REPL_KEY = gen_id(DD_REPL_GEN_ORDERS,1); ",
                     "   new.DD_REPL_DB = gen_id(DD_ID_VALUE,0); ",
                     "end ",
                     "end "}));
}

TEST(CaptureTriggerTextTest, OnePlainFieldGivesMainInsertUpdateAndDeleteTriggers) {
    const std::vector<TCaptureField> fields = {{"QTY", "", ""}};
    const std::string insertValues = "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_VALUE, NEW_VALUE) ";

    const auto inserts = triggertext::InsertLogTriggers("ITEMS", fields);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(Described(inserts[0]),
              "DD_LOG_AI_ITEMS @99\n" + LogTrigger("create trigger DD_LOG_AI_ITEMS for ITEMS after insert position 99 ",
                         Joined({NewLogRow(kCaptureOn, "ITEMS", "\"I\"", "new"),
                                 {"   " + insertValues,
                                  "   values (:LogId, \"QTY\", null, cast(new.QTY as varchar(255))); ", "", " ",
                                  "end ", "end; "}})));

    const auto updates = triggertext::UpdateLogTriggers("ITEMS", fields);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(Described(updates[0]),
              "DD_LOG_AU_ITEMS @99\n" + LogTrigger("create trigger DD_LOG_AU_ITEMS for ITEMS after update position 99 ",
                         Joined({{"if ((1=1) and ((New.QTY is distinct from Old.QTY)) or (old.DD_REPL_KEY is null)) then begin "},
                                 NewLogRow(kCaptureOn, "ITEMS", kUpdateOper, "new"),
                                 {"   ", "", insertValues,
                                  "   values (:LogId, \"QTY\",cast(old.QTY as varchar(255)) , cast(new.QTY as "
                                  "varchar(255))); ",
                                  "", " ", "end ", "end ", "end; "}})));

    EXPECT_EQ(triggertext::DeleteLogTriggerText("ITEMS"),
              LogTrigger("create trigger DD_LOG_AD_ITEMS for ITEMS after delete position 99 ",
                         Joined({NewLogRow("if ((:Semaphore=0) and (old.DD_REPL_KEY is not null)) then begin ", "ITEMS", "\"D\"", "old"), {"   ", "", " ", "end ", "end; "}})));
}

TEST(CaptureTriggerTextTest, NoFieldsGiveNoLogTriggers) {
    EXPECT_TRUE(triggertext::InsertLogTriggers("T", {}).empty());
    EXPECT_TRUE(triggertext::UpdateLogTriggers("T", {}).empty());
    EXPECT_EQ(triggertext::ChangeCondition({}), "");
}

TEST(CaptureTriggerTextTest, ReferenceFieldsTravelAsRowIdentity) {
    const TCaptureField ref{"CUST_ID", "CUSTOMERS", "ID"};
    const std::string refNew =
        "(select \"(\" || cast(DD_REPL_DB as varchar(9)) || \",\" || cast(DD_REPL_KEY as varchar(9)) "
        "|| \")\" from CUSTOMERS where ID=new.CUST_ID)";
    const std::string refOld =
        "(select \"(\" || cast(DD_REPL_DB as varchar(9)) || \",\" || cast(DD_REPL_KEY as varchar(9)) "
        "|| \")\" from CUSTOMERS where ID=old.CUST_ID)";
    EXPECT_EQ(triggertext::ReferenceTextExpression("CUSTOMERS", "ID", "new.CUST_ID"), refNew);
    EXPECT_EQ(CountOf(refNew, "\""), 6);
    const std::string head = "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_VALUE, NEW_VALUE) \n";
    EXPECT_EQ(triggertext::InsertValueBlock(ref), head + "   values (:LogId, \"CUST_ID\", null," + refNew + "); \n\n");
    EXPECT_EQ(triggertext::UpdateValueBlock(ref),
              head + "   values (:LogId, \"CUST_ID\"," + refOld + "," + refNew + "); \n\n");

    // Only both reference settings make a reference field.
    EXPECT_FALSE((TCaptureField{"CUST_ID", "CUSTOMERS", ""}.IsReference()));
    EXPECT_FALSE((TCaptureField{"CUST_ID", "", "ID"}.IsReference()));
}

TEST(CaptureTriggerTextTest, SameFieldWithTwoReferenceSettingsOccursTwice) {
    const std::vector<TCaptureField> fields = {{"A", "", ""}, {"B", "", ""}, {"B", "T2", "ID"}};
    EXPECT_EQ(triggertext::ChangeCondition(fields),
              "and ((New.A is distinct from Old.A) or (New.B is distinct from Old.B) or "
              "(New.B is distinct from Old.B))");
    const auto text = triggertext::UpdateLogTriggers("T", fields).at(0).Text;
    EXPECT_NE(text.find("if ((1=1) and ((New.A is distinct from Old.A) or (New.B is distinct from Old.B) or "
                        "(New.B is distinct from Old.B)) or (old.DD_REPL_KEY is null)) then begin \n"),
              std::string::npos);
    EXPECT_EQ(CountOf(text, "insert into DD_LOG_VALUES"), 3);
    EXPECT_EQ(CountOf(triggertext::InsertLogTriggers("T", fields).at(0).Text, "\"B\""), 2);
}

TEST(CaptureTriggerTextTest, BlockAndConditionLengthsGrowWithTheNameLength) {
    for (int length : {1, 3, 10, 31}) {
        SCOPED_TRACE(length);
        const auto fields = PlainFields(2, length);
        EXPECT_EQ(triggertext::InsertValueBlock(fields[0]).size(), 134u + 2 * length);
        EXPECT_EQ(triggertext::UpdateValueBlock(fields[0]).size(), 156u + 3 * length);
        EXPECT_EQ(triggertext::ChangeCondition({fields[0]}).size(), 33u + 2 * length + 1);
        EXPECT_EQ(triggertext::ChangeCondition(fields).size(), (33u + 2 * length) + (32u + 2 * length) + 1);
    }
}

// 25 fields of 10 characters: the insert list is cut after field 24, the update list
// (whose change condition counts too) after field 13.
TEST(CaptureTriggerTextTest, LongFieldListIsSplitIntoContinuationTriggers) {
    const auto fields = PlainFields(25, 10);
    std::string firstInsertChunk, lastInsertChunk = "\n\n", firstUpdateChunk = "\n\n", lastUpdateChunk = "\n\n";
    for (int i = 0; i < 25; ++i) {
        (i < 24 ? firstInsertChunk : lastInsertChunk) += triggertext::InsertValueBlock(fields[i]);
        (i < 13 ? firstUpdateChunk : lastUpdateChunk) += triggertext::UpdateValueBlock(fields[i]);
    }
    ASSERT_EQ(firstInsertChunk.size(), 3696u);
    ASSERT_EQ(lastInsertChunk.size(), 156u);
    const std::string condition = triggertext::ChangeCondition(fields);
    ASSERT_EQ(condition.size(), 1302u);

    const auto inserts = triggertext::InsertLogTriggers("T", fields);
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(Described(inserts[0]),
              "DD_LOG_AI_T99 @99\n" + LogTrigger("create trigger DD_LOG_AI_T99 for T after insert position 99 ",
                                                  Joined({ContinuedLogRow("T", "\"I\""),
                                                          {"   " + firstInsertChunk + " ", "end ", "end; "}})));
    EXPECT_EQ(inserts[1].Name, "DD_LOG_AI_T");
    EXPECT_EQ(inserts[1].Position, 98);
    EXPECT_NE(inserts[1].Text.find("create trigger DD_LOG_AI_T for T after insert position 98 \n"), std::string::npos);
    EXPECT_NE(inserts[1].Text.find("\n   " + lastInsertChunk + " \nend \nend; "), std::string::npos);

    const auto updates = triggertext::UpdateLogTriggers("T", fields);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(Described(updates[0]),
              "DD_LOG_AU_T99 @99\n" + LogTrigger("create trigger DD_LOG_AU_T99 for T after update position 99 ",
                                                  Joined({{"if ((1=1) " + condition + " or (old.DD_REPL_KEY is null)) then begin "},
                                                          ContinuedLogRow("T", kUpdateOper),
                                                          {"   " + firstUpdateChunk + " ", "end ", "end ", "end; "}})));
    EXPECT_EQ(updates[1].Name, "DD_LOG_AU_T");
    EXPECT_EQ(updates[1].Position, 98);
    EXPECT_NE(updates[1].Text.find("\n   " + lastUpdateChunk + " \nend \nend \nend; "), std::string::npos);
}

TEST(CaptureTriggerTextTest, EveryCutLowersThePositionByOne) {
    // Three cuts: continuation triggers at 99, 98, 97 and the main trigger at 96.
    const auto inserts = triggertext::InsertLogTriggers("T", PlainFields(90, 10));
    ASSERT_EQ(inserts.size(), 4u);
    EXPECT_EQ(inserts[2].Name, "DD_LOG_AI_T97");
    EXPECT_EQ(inserts[3].Name, "DD_LOG_AI_T");
    EXPECT_EQ(inserts[3].Position, 96);
    int blocks = 0;
    for (const auto& t : inserts) blocks += CountOf(t.Text, "insert into DD_LOG_VALUES");
    EXPECT_EQ(blocks, 90);
}

// A column's catalog facts decide where its values are kept and whether trailing blanks
// count; only those blocks and those parts of the change condition differ from a plain field.
TEST(CaptureTriggerTextTest, ColumnTypesDecideTheValueColumnsAndTheChangeTest) {
    // The value blocks of each form: the insert's two lines and the update's values line.
    struct Blocks {
        const char* insertValues;
        const char* updateValues;
    };
    const Blocks text = {"   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_VALUE, NEW_VALUE) \n"
                         "   values (:LogId, \"N\", null, cast(new.N as varchar(255))); ",
                         "   values (:LogId, \"N\",cast(old.N as varchar(255)) , cast(new.N as varchar(255))); "};
    const Blocks bytes = {"   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_BLOB, NEW_BLOB) \n"
                          "   values (:LogId, \"N\", null, new.N); ",
                          "   values (:LogId, \"N\",old.N , new.N); "};
    const Blocks number = {"   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_DOUBLE, NEW_DOUBLE) \n"
                           "   values (:LogId, \"N\", null, new.N); ",
                           "   values (:LogId, \"N\",old.N , new.N); "};
    const char* const plain = "and ((New.N is distinct from Old.N))";
    const char* const blanksCount = "and ((New.N is distinct from Old.N or octet_length(New.N) <> octet_length(Old.N)))";
    struct Case {
        const char* column;  // type, sub_type, character length, character set
        int type, subType, length, charset;
        Blocks values;
        const char* condition;
    };
    const Case cases[] = {
        {"integer", 8, 0, -1, -1, text, plain},
        {"char(255)", 14, 0, 255, 52, text, plain},
        {"varchar(255)", 37, 0, 255, 52, text, blanksCount},
        {"varchar(256)", 37, 0, 256, 52, bytes, blanksCount},
        {"char(8) character set octets", 14, 0, 8, 1, bytes, plain},
        {"blob sub_type 1", 261, 1, -1, 52, bytes, blanksCount},
        {"blob sub_type 0", 261, 0, -1, -1, bytes, plain},
        {"double precision, numeric(18,4)", 27, 0, -1, -1, number, plain},
        {"float", 10, 0, -1, -1, number, plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        TCaptureField field{"N", "", ""};
        triggertext::SetColumnForm(field, c.type, c.subType, c.length, c.charset);
        EXPECT_EQ(triggertext::InsertValueBlock(field), std::string(c.values.insertValues) + "\n\n");
        const std::string update = triggertext::UpdateValueBlock(field);
        EXPECT_EQ(update.substr(update.find('\n') + 1), std::string(c.values.updateValues) + "\n\n");
        EXPECT_EQ(triggertext::ChangeCondition({field}), c.condition);
    }
    // A reference field keeps the row-identity form whatever its column's type.
    TCaptureField reference{"N", "R", "ID"};
    triggertext::SetColumnForm(reference, 37, 0, 300, 52);
    EXPECT_NE(triggertext::InsertValueBlock(reference).find("(DD_LOG_ID,FIELD_NAME, OLD_VALUE, NEW_VALUE)"),
              std::string::npos);
    EXPECT_EQ(triggertext::ChangeCondition({reference}), "and ((New.N is distinct from Old.N))");
}

// A change condition longer than the limit would give each field an update trigger of its
// own and positions below 0; such a table cuts its update triggers by value rows alone, and
// each of them still tests the whole condition.
TEST(CaptureTriggerTextTest, WideTablesCutUpdateTriggersByTheirValueRows) {
    const auto fields = PlainFields(250, 31);
    const std::string condition = triggertext::ChangeCondition(fields);
    ASSERT_GT(condition.size(), kTriggerChunkLimit);
    const auto updates = triggertext::UpdateLogTriggers("T", fields);
    EXPECT_GE(triggertext::LowestPosition(updates), 0);
    EXPECT_GE(triggertext::LowestPosition(triggertext::InsertLogTriggers("T", fields)), 0);
    int blocks = 0;
    for (const auto& t : updates) {
        blocks += CountOf(t.Text, "insert into DD_LOG_VALUES");
        EXPECT_NE(t.Text.find("if ((1=1) " + condition + " or (old.DD_REPL_KEY is null)) then begin "), std::string::npos)
            << t.Name;
    }
    EXPECT_EQ(blocks, 250);
}
