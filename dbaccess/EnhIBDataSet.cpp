/*
 * Provides a dataset whose five statements are enhanced queries and whose fields of five common
 * types are created as enhanced field classes, and turns database errors into texts for the user.
 * Assign copies the connection, SQL, macros and key settings from another such dataset. It then
 * rebuilds the fields from the source's definitions and carries the enhanced settings of matching
 * fields across. InternalOpen reports an open failure in a dialog instead of passing it on.
 * DatabaseErrorText picks a fixed text by SQL code, and ShowDatabaseError shows it unless it is
 * empty.
 */
#include "dbaccess/EnhIBDataSet.h"

#include "dbaccess/EnhFields.h"


#include "fib/CodePage1251.h"

TEnhIBDataSet::TEnhIBDataSet() {
    for (int kind : {skDelete, skInsert, skRefresh, skSelect, skUpdate})
        ReplaceStatement(kind, std::make_unique<TEnhIBQuery>());
}

// Creating string, integer, float, date and date-time fields as enhanced classes is what lets
// Assign later copy their settings; other types keep the base classes and receive no such copy.
TFieldClass TEnhIBDataSet::GetFieldClass(TFieldType type) const {
    switch (type) {
        case ftString: return &TEnhStringField::ClassInfo;
        case ftInteger: return &TEnhIntegerField::ClassInfo;
        case ftFloat: return &TEnhFloatField::ClassInfo;
        case ftDate: return &TEnhDateField::ClassInfo;
        case ftDateTime: return &TEnhDateTimeField::ClassInfo;
        default: return TFIBDataSet::GetFieldClass(type);
    }
}

void TEnhIBDataSet::InternalOpen() {
    try {
        TFIBDataSet::InternalOpen();
    } catch (const EFIBInterBaseError& e) {
        // Shown once here; the dataset stays closed and the caller goes on.
        if (UseNativeMsg)
            msgdlg::MessageDlg(e.what(), mtError, Buttons(mbCancel));
        else
            dberror::ShowDatabaseError(e, Buttons(mbCancel));
    }
}

void TEnhIBDataSet::Assign(TFIBDataSet& source) {
    auto* src = dynamic_cast<TEnhIBDataSet*>(&source);
    // A source that is not an enhanced dataset, or is this one, leaves everything unchanged.
    if (!src || src == this) return;
    SetDatabase(src->Database());
    SetTransaction(src->Transaction());
    for (int kind : {skSelect, skInsert, skUpdate, skDelete, skRefresh}) {
        SetStatementSQL(kind, src->Statement(kind).SQL());
        EnhStatement(kind).Macros().Assign(&src->EnhStatement(kind).Macros());
    }
    KeyField = src->KeyField;
    KeyGenerator = src->KeyGenerator;
    AutoCommit = src->AutoCommit;

    // The source's definitions are refreshed first so the rebuilt fields follow its current
    // columns; rebuilding drops any fields this dataset had before.
    src->UpdateFieldDefs();
    MutableFieldDefs() = src->FieldDefs();
    DestroyFields();
    CreateFields();
    SetDefaultFields(false);

    // Fields are matched in order: a target field without a partner at the current
    // source position is skipped, and the walk ends with the source's fields.
    int pos = 0;
    // Example: target fields A, B, C and source fields A, C: A matches (pos 1), B differs from C
    // and is skipped, C matches (pos 2), and the loop ends.
    for (int i = 0; i < FieldCount() && pos < src->FieldCount(); ++i) {
        if (Fields(i).FieldName() == src->Fields(pos).FieldName()) {
            enhfields::CopyEnhAttributes(Fields(i), src->Fields(pos));
            ++pos;
        }
    }
}

namespace dberror {

namespace {

// The program's texts are written here in UTF-8 and shown in WIN1251.
std::string Text1251(const char* utf8) { return fib::Utf8ToWin1251(utf8); }

}  // namespace

std::string DatabaseErrorText(const EFIBInterBaseError& error) {
    const std::string message = error.what();
    switch (error.SQLCode) {
        case -913: return Text1251("Данные заняты другим пользователем.");
        case -902: return Text1251("Неверный пароль или имя пользователя.");
        // Example: "abc|text|" has its bar at 3, so start is 4 and end is 8, which gives "text"; a
        // bar among the last two characters gives an empty text.
        case -836: {
            // A database exception's own text stands between vertical bars.
            const std::size_t bar = message.find('|');
            if (bar == std::string::npos) return message;
            const std::size_t start = bar + 1;
            const std::size_t end = message.size() - 1;  // the last character is left out
            return start < end ? message.substr(start, end - start) : std::string();
        }
        case -803: return Text1251("Вносимые изменения дублируют уже имеющуюся информацию.");
        case -551: return Text1251(" Вы не имеете прав на доступ к этой таблице. ");
        case -530:
            // Code -530 covers two cases, told apart by the error's category: a rejected value or
            // a broken link to another table.
            if (fib::ErrorCategory(error) == fib::TErrorCategory::CheckConstraint)
                return Text1251("Вы попытались ввести в одну из колонок недопустимое значение.");
            return Text1251(
                "Операция удаления или корректировки невозможна, т.к. нарушаются связи с другими таблицами. ");
        default:
            return Text1251("Запишите, пожалуста, приведенное ниже сообщение и обратитесь к разработчикам:") +
                   message;
    }
}

int ShowDatabaseError(const EFIBInterBaseError& error, TMsgDlgButtons buttons) {
    const std::string text = DatabaseErrorText(error);
    // An empty text, as the -836 case can give, shows no dialog and returns 0.
    if (text.empty()) return 0;
    return msgdlg::MessageDlg(text, mtInformation, buttons);
}

}  // namespace dberror
