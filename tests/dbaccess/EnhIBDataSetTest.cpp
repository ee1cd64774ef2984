/*
 * Covers the enhanced dataset layer: macros in the select text decide which parameters exist and
 * cannot change while the dataset is open; MacroByName picks a statement by kind; a server error
 * during Open becomes one message box, its text chosen by SQL code, instead of an exception; field
 * types map to field classes; Assign and CopyEnhAttributes copy settings only between matching
 * classes. Fixture tests use the test database, the others build their objects directly.
 */
#include <ibase.h>

#include <gtest/gtest.h>

#include "dbaccess/EnhFields.h"
#include "fib/CodePage1251.h"
#include "tests/dbaccess/DbAccessFixture.h"

namespace {

class EnhIBDataSetTest : public DbAccessTest {};

TEST_F(EnhIBDataSetTest, SelectParametersFollowTheFilterMacro) {
    Exec("insert into T (ID, NAME) values (1, 'a')");
    Exec("insert into T (ID, NAME) values (2, 'b')");
    TEnhIBDataSet ds;
    Attach(ds);
    // The macro value brings in :ItemKod, which ParamByName finds in any letter case; the value
    // set before Open survives Open's prepare and selects only row 2.
    ds.SetSelectSQL("select ID, NAME from T\r\n%Filter\r\n");
    ds.MacroByName(0, "FILTER")->SetValue("where ID = :ItemKod");
    ASSERT_NE(ds.ParamByName("itemkod"), nullptr);
    ds.ParamByName("itemkod")->SetAsInteger(2);
    ds.Open();  // the value set before opening is kept
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "b");

    // Open: a macro value change cannot prepare again and leaves the macro as it was, so
    // the macro and the prepared text agree when the dataset opens again.
    try {
        ds.SelectMacros().Items(0).SetValue("");
        FAIL();
    } catch (const EFIBError& e) {
        EXPECT_STREQ(e.what(), "Dataset open.");
    }
    EXPECT_EQ(ds.SelectMacros().Items(0).Value(), "where ID = :ItemKod");
    // The select text setter is refused while open in the same way and keeps the old text.
    EXPECT_THROW(ds.SetSelectSQL("select ID from T"), EFIBError);
    EXPECT_EQ(ds.SelectSQL(), "select ID, NAME from T\r\n%Filter\r\n");
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 1);

    ds.Close();
    // The ItemKod parameter disappears at once, before Open, and the reopened select returns both
    // rows.
    ds.SelectMacros().Items(0).SetValue("");  // closed and prepared: prepared again now
    EXPECT_TRUE(ds.QSelect().Prepared());
    EXPECT_EQ(ds.ParamByName("ItemKod"), nullptr);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 2);
}

// Macro lists are built from each text as it is set, without a database; kind 1 is update, 2
// delete, 3 insert, 4 refresh and any other value means select. A name is looked up only in that
// kind's list, so "s" under delete is null.
TEST_F(EnhIBDataSetTest, MacroByNameAddressesTheStatementOfAKind) {
    TEnhIBDataSet ds;
    ds.SetSelectSQL("select * from T %S");
    ds.SetUpdateSQL("update T set %U");
    ds.SetDeleteSQL("delete from T %D");
    ds.SetInsertSQL("insert into T %I");
    ds.SetRefreshSQL("select * from T %R");
    for (int kind : {0, 7, 255}) EXPECT_EQ(ds.MacroByName(static_cast<std::uint8_t>(kind), "s"), &ds.SelectMacros().Items(0));
    EXPECT_EQ(ds.MacroByName(1, "u"), &ds.UpdateMacros().Items(0));
    EXPECT_EQ(ds.MacroByName(2, "d"), &ds.DeleteMacros().Items(0));
    EXPECT_EQ(ds.MacroByName(3, "i"), &ds.InsertMacros().Items(0));
    EXPECT_EQ(ds.MacroByName(4, "r"), &ds.RefreshMacros().Items(0));
    EXPECT_EQ(ds.MacroByName(2, "s"), nullptr);
    EXPECT_EQ(ds.SelectMacros().Query(), &ds.EnhStatement(skSelect));
}

TEST_F(EnhIBDataSetTest, ServerErrorsWhileOpeningAreShownOnce) {
    TEnhIBDataSet ds;
    Attach(ds);
    ds.SetSelectSQL("select * from NO_SUCH_TABLE");
    const std::string prefix =
        fib::Utf8ToWin1251("Запишите, пожалуста, приведенное ниже сообщение и обратитесь к разработчикам:");
    // Open swallows the server error: the dataset stays closed and one information box with only
    // Cancel shows the fixed prefix followed by the server message naming the table.
    ds.Open();
    EXPECT_FALSE(ds.Active());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Type, mtInformation);
    EXPECT_EQ(boxes[0].Buttons, Buttons(mbCancel));
    ASSERT_GT(boxes[0].Text.size(), prefix.size());
    EXPECT_EQ(boxes[0].Text.substr(0, prefix.size()), prefix);
    EXPECT_NE(boxes[0].Text.find("NO_SUCH_TABLE"), std::string::npos);

    // UseNativeMsg shows the same server text without the prefix, as an error box.
    ds.UseNativeMsg = true;
    ds.Open();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Type, mtError);
    EXPECT_EQ(boxes[1].Text, boxes[0].Text.substr(prefix.size()));

    // Errors of the access layer itself pass on.
    ds.SetSelectSQL("  ");
    // A blank select fails in the access layer, not on the server, so it is thrown and no box is
    // added.
    EXPECT_THROW(ds.Open(), EFIBError);
    EXPECT_EQ(boxes.size(), 2u);
}

TEST(DatabaseErrorText, ChosenBySQLCode) {
    struct Case {
        int code;
        const char* message;
        const char* shownUtf8;
        long engineCode = 0;  // the server's error code, where the text depends on it
    };
    // For -836 the text after the first bar, minus its last character, is shown: "|Stock is
    // empty|" gives "Stock is empty", while "a|b" leaves "" and shows no box, returning 0; without
    // a bar the whole message shows. -530 uses the engine code to tell a check constraint from a
    // foreign key; unknown codes such as -204 get the prefix before the message.
    const Case cases[] = {
        {-913, "deadlock", "Данные заняты другим пользователем."},
        {-902, "login", "Неверный пароль или имя пользователя."},
        {-836, "exception 1\nE_X\n|Stock is empty|", "Stock is empty"},
        {-836, "exception 1\n|Stock is empty|\nAt procedure 'P'", "Stock is empty|\nAt procedure 'P"},
        {-836, "no bars here", "no bars here"},
        {-836, "ends with a bar|", ""},
        {-836, "|", ""},
        {-836, "a|b", ""},
        {-803, "violation of PRIMARY", "Вносимые изменения дублируют уже имеющуюся информацию."},
        {-551, "no permission", " Вы не имеете прав на доступ к этой таблице. "},
        {-530, "Operation violates CHECK constraint C1 on view or table T",
         "Вы попытались ввести в одну из колонок недопустимое значение.", isc_check_constraint},
        {-530, "violation of FOREIGN KEY constraint",
         "Операция удаления или корректировки невозможна, т.к. нарушаются связи с другими таблицами. "},
        {-204, "Table unknown",
         "Запишите, пожалуста, приведенное ниже сообщение и обратитесь к разработчикам:Table unknown"},
    };
    for (const Case& c : cases) {
        std::vector<TMessageRequest> shown;
        // The handler captures each box and answers mrOk, which ShowDatabaseError returns with the
        // buttons passed through.
        TScopedMessageHandler handler([&](const TMessageRequest& r) {
            shown.push_back(r);
            return int(mrOk);
        });
        const EFIBInterBaseError e(c.code, c.engineCode, c.message);
        const int answer = dberror::ShowDatabaseError(e, mbOKCancel);
        if (std::string(c.shownUtf8).empty()) {
            EXPECT_EQ(answer, 0) << c.message;
            EXPECT_TRUE(shown.empty()) << c.message;
        } else {
            EXPECT_EQ(answer, mrOk);
            ASSERT_EQ(shown.size(), 1u) << c.message;
            EXPECT_EQ(shown[0].Text, fib::Utf8ToWin1251(c.shownUtf8)) << c.message;
            EXPECT_EQ(shown[0].Type, mtInformation);
            EXPECT_EQ(shown[0].Buttons, mbOKCancel);
        }
    }
    // The texts are WIN1251 bytes: "Данные" written out.
    EXPECT_EQ(dberror::DatabaseErrorText(EFIBInterBaseError(-913, 0, "")).substr(0, 6), "\xC4\xE0\xED\xED\xFB\xE5");
}

// GetFieldClass gives enhanced classes for string, integer, float, date and date-time types and
// standard classes otherwise; ftUnknown and values past the table, such as 40, give null.
TEST(EnhFieldClasses, FollowTheFieldTypeTable) {
    const char* expected[] = {nullptr, "TEnhStringField", "TSmallintField", "TEnhIntegerField", "TWordField",
                              "TBooleanField", "TEnhFloatField", "TCurrencyField", "TBCDField", "TEnhDateField",
                              "TTimeField", "TEnhDateTimeField", "TBytesField", "TVarBytesField",
                              "TAutoIncField", "TBlobField", "TMemoField", "TGraphicField", "TBlobField",
                              "TBlobField", "TBlobField", "TBlobField"};
    TEnhIBDataSet ds;
    for (int t = ftUnknown; t <= ftTypedBinary; ++t) {
        TFieldClass cls = ds.GetFieldClass(static_cast<TFieldType>(t));
        if (!expected[t]) {
            EXPECT_EQ(cls, nullptr);
            continue;
        }
        ASSERT_NE(cls, nullptr) << t;
        EXPECT_STREQ(cls->Name, expected[t]) << t;
        // Each entry's Create builds a field whose ClassName matches the entry's name.
        EXPECT_STREQ(cls->Create()->ClassName(), expected[t]);
    }
    EXPECT_EQ(ds.GetFieldClass(static_cast<TFieldType>(40)), nullptr);
}

TEST_F(EnhIBDataSetTest, DefaultFieldsAreEnhancedFields) {
    TEnhIBDataSet ds;
    Attach(ds);
    // The numeric cast gets TEnhFloatField like PRICE, and NOTE gets TMemoField.
    ds.SetSelectSQL("select ID, NAME, QTY, PRICE, D, NOTE, cast(1.5 as numeric(9,2)) as N from T");
    ds.Open();
    std::vector<std::string> classes;
    for (int i = 0; i < ds.FieldCount(); ++i) classes.push_back(ds.Fields(i).ClassName());
    EXPECT_EQ(classes, (std::vector<std::string>{"TEnhIntegerField", "TEnhStringField", "TEnhIntegerField",
                                                 "TEnhFloatField", "TEnhDateTimeField", "TMemoField",
                                                 "TEnhFloatField"}));
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);  // default fields go with the open dataset
}

TEST(EnhFieldAttributes, CopiedOnlyBetweenTheSameClass) {
    TEnhStringField s;
    TEnhIntegerField i;
    // Only string fields own a SwitchParams list, and it starts empty.
    ASSERT_NE(s.SwitchParams(), nullptr);
    EXPECT_EQ(s.SwitchParams()->Count(), 0);
    EXPECT_EQ(i.SwitchParams(), nullptr);

    TEnhIntegerField src;
    src.Attributes = 1;
    src.DisplayFormat = "#,##0";
    src.EditFormat = "0";
    src.KeyFields = "K";
    src.Origin = "T.ID";
    enhfields::CopyEnhAttributes(i, src);
    EXPECT_EQ(i.Attributes, 1);
    EXPECT_EQ(i.DisplayFormat, "#,##0");
    EXPECT_EQ(i.EditFormat, "0");
    EXPECT_EQ(i.KeyFields, "K");
    EXPECT_EQ(i.Origin, "T.ID");

    TEnhIntegerField untouched;
    TIntegerField plain;
    plain.DisplayFormat = "0.00";
    // From a plain TIntegerField, a string field, or a date-time into a date field nothing is
    // copied: the classes must be the same, not just related.
    enhfields::CopyEnhAttributes(untouched, plain);
    enhfields::CopyEnhAttributes(untouched, s);
    EXPECT_EQ(untouched.DisplayFormat, "");
    TEnhDateField date;
    TEnhDateTimeField dateTime;
    dateTime.Attributes = 3;
    enhfields::CopyEnhAttributes(date, dateTime);
    EXPECT_EQ(date.Attributes, 0);

    TEnhStringField from;
    from.SwitchField = "SW";
    from.EditMask = "999";
    for (const char* link : {"b", "a", ""}) from.SwitchParams()->Add().LinkName = link;
    from.SwitchParams()->Items(0).GridId = 9;
    s.SwitchParams()->Add().LinkName = "old";
    // Copying replaces the target's list, dropping "old", copies items in order with their
    // settings and gives the list to the target field; an empty LinkName displays as "New
    // Parameter".
    enhfields::CopyEnhAttributes(s, from);
    ASSERT_EQ(s.SwitchParams()->Count(), 3);
    EXPECT_EQ(s.SwitchParams()->Items(0).LinkName, "b");
    EXPECT_EQ(s.SwitchParams()->Items(0).GridId, 9);
    EXPECT_EQ(s.SwitchParams()->Items(2).GetDisplayName(), "New Parameter");
    EXPECT_EQ(s.SwitchField, "SW");
    EXPECT_EQ(s.EditMask, "999");
    EXPECT_EQ(s.SwitchParams()->Field(), &s);
}

TEST_F(EnhIBDataSetTest, AssignCopiesStatementsAndMatchingFieldSettings) {
    TEnhIBDataSet source;
    Attach(source);
    source.SetSelectSQL("select ID as A, NAME as B, QTY as C from T %Sorts");
    source.SetDeleteSQL("delete from T where ID = ?old_A");
    source.MacroByName(0, "Sorts")->SetValue("order by 1");
    source.KeyField = "A";
    source.KeyGenerator = "GEN_T";
    source.AutoCommit = true;
    source.UseNativeMsg = true;
    auto& a = static_cast<TEnhIntegerField&>(source.AddField(std::make_unique<TEnhIntegerField>()));
    a.SetFieldName("A");
    a.Attributes = 1;
    auto& c = static_cast<TEnhIntegerField&>(source.AddField(std::make_unique<TEnhIntegerField>()));
    c.SetFieldName("C");
    c.DisplayFormat = "0.0";

    TEnhIBDataSet target;
    TFIBDataSet plain;
    target.Assign(plain);  // not an enhanced dataset: nothing happens
    EXPECT_EQ(target.Database(), nullptr);

    // Assign copies the database, statement texts, macro values bound to the target's own select,
    // the key generator and AutoCommit, but leaves UseNativeMsg at its default.
    target.Assign(source);
    EXPECT_EQ(target.Database(), conn.db.get());
    EXPECT_EQ(target.SelectSQL(), source.SelectSQL());
    EXPECT_EQ(target.DeleteSQL(), source.DeleteSQL());
    ASSERT_EQ(target.SelectMacros().Count(), 1);
    EXPECT_EQ(target.SelectMacros().Items(0).Value(), "order by 1");
    EXPECT_EQ(target.SelectMacros().Query(), &target.EnhStatement(skSelect));
    EXPECT_EQ(target.KeyGenerator, "GEN_T");
    EXPECT_TRUE(target.AutoCommit);
    EXPECT_FALSE(target.UseNativeMsg);

    // The target gets a field per select column; settings come from the source field of the same
    // name and class, so B, which the source lacks, keeps defaults.
    ASSERT_EQ(target.FieldCount(), 3);
    auto& ta = dynamic_cast<TEnhIntegerField&>(target.FieldByName("A"));
    auto& tb = dynamic_cast<TEnhStringField&>(target.FieldByName("B"));
    auto& tc = dynamic_cast<TEnhIntegerField&>(target.FieldByName("C"));
    EXPECT_EQ(ta.Attributes, 1);
    EXPECT_EQ(tb.Attributes, 0);
    EXPECT_EQ(tc.DisplayFormat, "0.0");

    Exec("insert into T (ID, NAME, QTY) values (1, 'x', 3)");
    target.Open();
    EXPECT_EQ(target.FieldByName("C").AsInteger(), 3);
    EXPECT_THROW(target.Assign(source), EFIBError);  // open: the text setter refuses
}

}  // namespace
