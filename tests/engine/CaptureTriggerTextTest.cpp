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
    EXPECT_EQ(inserts[0].Name, "DD_LOG_AI_ITEMS");
    EXPECT_EQ(inserts[0].Position, 99);
    EXPECT_EQ(inserts[0].Text,
              Lines({"create trigger DD_LOG_AI_ITEMS for ITEMS after insert position 99 ",
                     "as ",
                     "declare variable LogId integer; ",
                     "declare variable Semaphore integer; ",
                     "begin ",
                     kCaptureOff + "; ",
                     "if (:Semaphore=0) then begin ",
                     "   LogId = gen_id(DD_LOG_ID_GEN,1); ",
                     "   insert into DD_LOG ",
                     "   (ID,TABLE_NAME,OPER,DD_REPL_DB, DD_REPL_KEY) ",
                     "   values (:LogId,\"ITEMS\",\"I\", new.DD_REPL_DB, new.DD_REPL_KEY ); ",
                     "   " + insertValues,
                     "   values (:LogId, \"QTY\", null, cast(new.QTY as varchar(255))); ",
                     "",
                     " ",
                     "end ",
                     "end; "}));

    const auto updates = triggertext::UpdateLogTriggers("ITEMS", fields);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].Name, "DD_LOG_AU_ITEMS");
    EXPECT_EQ(updates[0].Position, 99);
    EXPECT_EQ(updates[0].Text,
              Lines({"create trigger DD_LOG_AU_ITEMS for ITEMS after update position 99 ",
                     "as ",
                     "declare variable LogId integer; ",
                     "declare variable Semaphore integer; ",
                     "begin ",
                     "if ((1=1) and ((New.QTY is distinct from Old.QTY)) or (old.DD_REPL_KEY is null)) then begin ",
                     kCaptureOff + "; ",
                     "if (:Semaphore=0) then begin ",
                     "   LogId = gen_id(DD_LOG_ID_GEN,1); ",
                     "   insert into DD_LOG ",
                     "   (ID,TABLE_NAME,OPER,DD_REPL_DB, DD_REPL_KEY) ",
                     "   values (:LogId,\"ITEMS\",iif(old.DD_REPL_KEY is null,\"S\",\"U\"), new.DD_REPL_DB, new.DD_REPL_KEY ); ",
                     "   ",
                     "",
                     insertValues,
                     "   values (:LogId, \"QTY\",cast(old.QTY as varchar(255)) , cast(new.QTY as varchar(255))); ",
                     "",
                     " ",
                     "end ",
                     "end ",
                     "end; "}));

    EXPECT_EQ(triggertext::DeleteLogTriggerText("ITEMS"),
              Lines({"create trigger DD_LOG_AD_ITEMS for ITEMS after delete position 99 ",
                     "as ",
                     "declare variable LogId integer; ",
                     "declare variable Semaphore integer; ",
                     "begin ",
                     kCaptureOff + "; ",
                     "if ((:Semaphore=0) and (old.DD_REPL_KEY is not null)) then begin ",
                     "   LogId = gen_id(DD_LOG_ID_GEN,1); ",
                     "   insert into DD_LOG ",
                     "   (ID,TABLE_NAME,OPER,DD_REPL_DB, DD_REPL_KEY) ",
                     "   values (:LogId,\"ITEMS\",\"D\", old.DD_REPL_DB, old.DD_REPL_KEY ); ",
                     "   ",
                     "",
                     " ",
                     "end ",
                     "end; "}));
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
    EXPECT_EQ(inserts[0].Name, "DD_LOG_AI_T99");
    EXPECT_EQ(inserts[0].Position, 99);
    EXPECT_EQ(inserts[0].Text,
              Lines({"create trigger DD_LOG_AI_T99 for T after insert position 99 ",
                     "as ",
                     "declare variable LogId integer; ",
                     "declare variable Semaphore integer; ",
                     "begin ",
                     kCaptureOff + "; ",
                     "if (:Semaphore=0) then begin ",
                     "   for select id from dd_log where table_name=\"T\" and oper=\"I\" and    "
                     "dd_repl_db=new.dd_repl_db and dd_repl_key=new.dd_repl_key    order by dd_repl_key, "
                     "table_name, oper, dd_repl_db, id into :LogId do LogId = :LogId; ",
                     "   " + firstInsertChunk + " ",
                     "end ",
                     "end; "}));
    EXPECT_EQ(inserts[1].Name, "DD_LOG_AI_T");
    EXPECT_EQ(inserts[1].Position, 98);
    EXPECT_NE(inserts[1].Text.find("create trigger DD_LOG_AI_T for T after insert position 98 \n"), std::string::npos);
    EXPECT_NE(inserts[1].Text.find("\n   " + lastInsertChunk + " \nend \nend; "), std::string::npos);

    const auto updates = triggertext::UpdateLogTriggers("T", fields);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].Name, "DD_LOG_AU_T99");
    EXPECT_EQ(updates[0].Position, 99);
    EXPECT_EQ(updates[0].Text,
              Lines({"create trigger DD_LOG_AU_T99 for T after update position 99 ",
                     "as ",
                     "declare variable LogId integer; ",
                     "declare variable Semaphore integer; ",
                     "begin ",
                     "if ((1=1) " + condition + " or (old.DD_REPL_KEY is null)) then begin ",
                     kCaptureOff + "; ",
                     "if (:Semaphore=0) then begin ",
                     "   for select id from dd_log where table_name=\"T\" and oper=iif(old.DD_REPL_KEY is null,\"S\",\"U\") and    "
                     "dd_repl_db=new.dd_repl_db and dd_repl_key=new.dd_repl_key    order by dd_repl_key, "
                     "table_name, oper, dd_repl_db, id into :LogId do LogId = :LogId; ",
                     "   " + firstUpdateChunk + " ",
                     "end ",
                     "end ",
                     "end; "}));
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
    struct Case {
        const char* column;  // type, sub_type, character length, character set
        int type, subType, length, charset;
        const char* insertValues;  // the block's two lines, "N" the field
        const char* updateValues;  // the update block's values line
        const char* condition;
    };
    const Case cases[] = {
        {"integer", 8, 0, -1, -1,
         "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_VALUE, NEW_VALUE) \n"
         "   values (:LogId, \"N\", null, cast(new.N as varchar(255))); ",
         "   values (:LogId, \"N\",cast(old.N as varchar(255)) , cast(new.N as varchar(255))); ",
         "and ((New.N is distinct from Old.N))"},
        {"char(255)", 14, 0, 255, 52,
         "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_VALUE, NEW_VALUE) \n"
         "   values (:LogId, \"N\", null, cast(new.N as varchar(255))); ",
         "   values (:LogId, \"N\",cast(old.N as varchar(255)) , cast(new.N as varchar(255))); ",
         "and ((New.N is distinct from Old.N))"},
        {"varchar(255)", 37, 0, 255, 52,
         "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_VALUE, NEW_VALUE) \n"
         "   values (:LogId, \"N\", null, cast(new.N as varchar(255))); ",
         "   values (:LogId, \"N\",cast(old.N as varchar(255)) , cast(new.N as varchar(255))); ",
         "and ((New.N is distinct from Old.N or octet_length(New.N) <> octet_length(Old.N)))"},
        {"varchar(256)", 37, 0, 256, 52,
         "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_BLOB, NEW_BLOB) \n"
         "   values (:LogId, \"N\", null, new.N); ",
         "   values (:LogId, \"N\",old.N , new.N); ",
         "and ((New.N is distinct from Old.N or octet_length(New.N) <> octet_length(Old.N)))"},
        {"char(8) character set octets", 14, 0, 8, 1,
         "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_BLOB, NEW_BLOB) \n"
         "   values (:LogId, \"N\", null, new.N); ",
         "   values (:LogId, \"N\",old.N , new.N); ", "and ((New.N is distinct from Old.N))"},
        {"blob sub_type 1", 261, 1, -1, 52,
         "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_BLOB, NEW_BLOB) \n"
         "   values (:LogId, \"N\", null, new.N); ",
         "   values (:LogId, \"N\",old.N , new.N); ",
         "and ((New.N is distinct from Old.N or octet_length(New.N) <> octet_length(Old.N)))"},
        {"blob sub_type 0", 261, 0, -1, -1,
         "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_BLOB, NEW_BLOB) \n"
         "   values (:LogId, \"N\", null, new.N); ",
         "   values (:LogId, \"N\",old.N , new.N); ", "and ((New.N is distinct from Old.N))"},
        {"double precision, numeric(18,4)", 27, 0, -1, -1,
         "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_DOUBLE, NEW_DOUBLE) \n"
         "   values (:LogId, \"N\", null, new.N); ",
         "   values (:LogId, \"N\",old.N , new.N); ", "and ((New.N is distinct from Old.N))"},
        {"float", 10, 0, -1, -1,
         "   insert into DD_LOG_VALUES(DD_LOG_ID,FIELD_NAME, OLD_DOUBLE, NEW_DOUBLE) \n"
         "   values (:LogId, \"N\", null, new.N); ",
         "   values (:LogId, \"N\",old.N , new.N); ", "and ((New.N is distinct from Old.N))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        TCaptureField field{"N", "", ""};
        triggertext::SetColumnForm(field, c.type, c.subType, c.length, c.charset);
        EXPECT_EQ(triggertext::InsertValueBlock(field), std::string(c.insertValues) + "\n\n");
        const std::string update = triggertext::UpdateValueBlock(field);
        EXPECT_EQ(update.substr(update.find('\n') + 1), std::string(c.updateValues) + "\n\n");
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
