/*
 * Provides an in-memory dataset over five statements (select, update, delete, insert, refresh) and
 * an optional generator query for new keys. Open prepares the statements and derives field
 * definitions from the select's columns. It creates default fields when none were added, binds
 * fields to column numbers and fetches every row into FRecords. Navigation, Locate and Lookup work
 * on that buffer only. Edit, Insert and Append enter an edit state; Post runs the insert or update
 * with NEW_/OLD_ parameters and then the optional refresh, and Cancel restores or removes the row.
 * Observers hear of each reset, row, state and current-row change, and most moves first settle a
 * pending edit through CheckBrowseMode.
 */
#include "fib/FIBDataSet.h"

#include <algorithm>

#include "fib/FIBDatabase.h"
#include "fib/FIBError.h"
#include "fib/FIBTransaction.h"

namespace {

// An empty or whitespace-only statement counts as absent.
bool BlankSQL(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Closes a statement's cursor when a fetch loop ends, also on error.
struct CursorGuard {
    TFIBQuery& q;
    // Errors are swallowed because this destructor can run during unwinding, where a second
    // exception would terminate the program.
    ~CursorGuard() {
        try {
            q.Close();
        } catch (...) {
        }
    }
};

// An integer column with a nonzero scale (a numeric with decimals, such as scale -2) becomes
// ftFloat. A text blob (sub_type 1) becomes a memo, and any other blob becomes binary.
TFieldType TypeOfColumn(const TFIBField& f) {
    switch (f.SQLType()) {
        case SQL_TEXT:
        case SQL_VARYING: return ftString;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: return f.SQLScale() == 0 ? ftInteger : ftFloat;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return ftFloat;
        case SQL_TIMESTAMP: return ftDateTime;
        case SQL_TYPE_DATE: return ftDate;
        case SQL_TYPE_TIME: return ftTime;
        case SQL_BLOB: return f.SQLSubtype() == 1 ? ftMemo : ftBlob;
        default: return ftUnknown;  // arrays and other kinds get no definition
    }
}

// Splits on ';' and trims spaces, dropping empty pieces: " ID ; NAME;" gives "ID" and "NAME". The
// loop runs while start <= size so the last piece is visited; start then becomes size + 1 and the
// loop ends.
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= names.size()) {
        const std::size_t end = std::min(names.find(';', start), names.size());
        std::string name = names.substr(start, end - start);
        const auto b = name.find_first_not_of(' ');
        name = b == std::string::npos ? std::string() : name.substr(b, name.find_last_not_of(' ') - b + 1);
        if (!name.empty()) result.push_back(name);
        start = end + 1;
    }
    return result;
}

}  // namespace

// Each statement goes through ReplaceStatement so it gets the dataset's connection and SQL-change
// hook. FKeyQuery is not a statement kind and gets no such hook.
TFIBDataSet::TFIBDataSet() {
    for (int kind = 0; kind < 5; ++kind) ReplaceStatement(kind, std::make_unique<TFIBQuery>());
    FKeyQuery = std::make_unique<TFIBQuery>();
    FKeyQuery->SetGoToFirstRecordOnExecute(false);
}

TFIBDataSet::~TFIBDataSet() {
    // The list is copied because an observer may detach itself from within DataSetDestroyed.
    auto observers = FObservers;
    for (auto* o : observers) o->DataSetDestroyed();
    FObservers.clear();
}

template <class F>
void TFIBDataSet::Notify(F f) {
    auto observers = FObservers;  // an observer may detach itself while told
    for (auto* o : observers) f(*o);
}

void TFIBDataSet::AddObserver(TDataSetObserver* o) {
    // Adding an observer that is already present has no effect.
    if (std::find(FObservers.begin(), FObservers.end(), o) == FObservers.end()) FObservers.push_back(o);
}

void TFIBDataSet::RemoveObserver(TDataSetObserver* o) {
    FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), o), FObservers.end());
}

void TFIBDataSet::SetDatabase(TFIBDatabase* db) {
    if (db == FDatabase) return;
    // Connections can only change while closed. Clearing FPrepared makes the next Open prepare
    // again against the new database.
    CheckInactive();
    FDatabase = db;
    for (auto& q : FStatements) q->SetDatabase(db);
    FKeyQuery->SetDatabase(db);
    FPrepared = false;
}

void TFIBDataSet::SetTransaction(TFIBTransaction* tr) {
    if (tr == FTransaction) return;
    // Unlike SetDatabase, a new transaction keeps the existing preparation.
    CheckInactive();
    FTransaction = tr;
    for (auto& q : FStatements) q->SetTransaction(tr);
    FKeyQuery->SetTransaction(tr);
}

TFIBQuery& TFIBDataSet::Statement(int kind) const {
    // An out-of-range kind falls back to the select statement instead of failing.
    if (kind < skSelect || kind > skRefresh) kind = skSelect;
    return *FStatements[kind];
}

// Installing the hook means a later SQL change fails while the dataset is open and drops the field
// definitions. ReplaceStatement itself does not check that the dataset is closed.
void TFIBDataSet::ReplaceStatement(int kind, std::unique_ptr<TFIBQuery> statement) {
    statement->SetDatabase(FDatabase);
    statement->SetTransaction(FTransaction);
    statement->SetGoToFirstRecordOnExecute(false);
    statement->OnSQLChanging = [this](TFIBQuery& q) { StatementChanging(q); };
    FStatements[kind] = std::move(statement);
    FPrepared = false;
}

void TFIBDataSet::StatementChanging(TFIBQuery&) {
    CheckInactive();
    FFieldDefs.clear();
    FPrepared = false;
}

void TFIBDataSet::SetStatementSQL(int kind, const std::string& text) {
    CheckInactive();
    Statement(kind).SetSQL(text);
}

void TFIBDataSet::CheckInactive() const {
    if (Active()) throw EFIBError("Dataset open.");
}

void TFIBDataSet::CheckActive() const {
    if (!Active()) throw EFIBError("Dataset closed.");
}

void TFIBDataSet::CheckEditing() const {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EFIBError("Dataset not in edit or insert mode.");
}

// The select is always prepared; the other statements only when they have text. Prepare ends by
// rebuilding the field definitions from the select.
void TFIBDataSet::Prepare() {
    // Statements prepared before (for instance by asking for a select parameter) keep
    // their preparation and their parameter values.
    static const int order[] = {skSelect, skUpdate, skDelete, skInsert, skRefresh};
    for (int kind : order) {
        TFIBQuery& q = *FStatements[kind];
        if ((kind == skSelect || !BlankSQL(q.SQL())) && !q.Prepared()) q.Prepare();
    }
    if (!KeyGenerator.empty()) PrepareKeyQuery();
    InternalInitFieldDefs();
    FPrepared = true;
}

void TFIBDataSet::PrepareKeyQuery() {
    const std::string text = "Select GEN_ID(" + KeyGenerator + ",1) as ID from rdb$database";
    // The text is reset only when it differs, so an already prepared key query is reused.
    if (FKeyQuery->SQL() != text) FKeyQuery->SetSQL(text);
    if (!FKeyQuery->Prepared()) FKeyQuery->Prepare();
}

// FieldNo is the column's index in the select, which also indexes each record. Skipped columns of
// unknown type keep their index, so FieldNo values may have gaps. Size is recorded only for
// strings.
void TFIBDataSet::InternalInitFieldDefs() {
    FFieldDefs.clear();
    TFIBQuery& q = QSelect();
    for (int i = 0; i < q.FieldCount(); ++i) {
        const TFIBField& f = q.Fields(i);
        const TFieldType type = TypeOfColumn(f);
        if (type == ftUnknown) continue;
        TFieldDef def;
        def.Name = f.Name();
        def.DataType = type;
        def.Size = type == ftString ? f.SQLLen() : 0;
        def.Required = !f.Nullable();
        def.FieldNo = i;
        FFieldDefs.push_back(def);
    }
}

void TFIBDataSet::UpdateFieldDefs() {
    if (!FPrepared) Prepare();
}

// The table is indexed by TFieldType, and the static_assert ties its length to ftTypedBinary. A
// type outside that range yields nullptr, and CreateFields then skips the definition.
TFieldClass TFIBDataSet::GetFieldClass(TFieldType type) const {
    static const TFieldClass table[] = {
        nullptr,                      // ftUnknown
        &TFIBStringField::ClassInfo,  // ftString
        &TSmallintField::ClassInfo,   &TIntegerField::ClassInfo,   &TWordField::ClassInfo,
        &TBooleanField::ClassInfo,    &TFloatField::ClassInfo,     &TCurrencyField::ClassInfo,
        &TBCDField::ClassInfo,        &TDateField::ClassInfo,      &TTimeField::ClassInfo,
        &TDateTimeField::ClassInfo,   &TBytesField::ClassInfo,     &TVarBytesField::ClassInfo,
        &TAutoIncField::ClassInfo,    &TBlobField::ClassInfo,      &TMemoField::ClassInfo,
        &TGraphicField::ClassInfo,    &TBlobField::ClassInfo,      &TBlobField::ClassInfo,
        &TBlobField::ClassInfo,       &TBlobField::ClassInfo,
    };
    static_assert(std::size(table) == ftTypedBinary + 1);
    if (type < ftUnknown || type > ftTypedBinary) return nullptr;
    return table[type];
}

void TFIBDataSet::CreateFields() {
    for (const TFieldDef& def : FFieldDefs) {
        TFieldClass cls = GetFieldClass(def.DataType);
        if (!cls) continue;
        std::unique_ptr<TField> f = cls->Create();
        f->SetFieldName(def.Name);
        f->Size = def.Size;
        f->Required = def.Required;
        f->FFieldNo = def.FieldNo;
        AddField(std::move(f));
    }
}

void TFIBDataSet::DestroyFields() { FFields.clear(); }

// Fields can only be added while closed. The dataset takes ownership and becomes the field's
// dataset.
TField& TFIBDataSet::AddField(std::unique_ptr<TField> field) {
    CheckInactive();
    field->FDataSet = this;
    FFields.push_back(std::move(field));
    return *FFields.back();
}

TField& TFIBDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount()) throw EFIBError("Field index out of range");
    return *FFields[static_cast<std::size_t>(index)];
}

TField* TFIBDataSet::FindField(const std::string& name) const {
    // Names are compared after WIN1251 upper-casing, and the first match wins.
    const std::string wanted = fib::UpperCase1251(name);
    for (const auto& f : FFields)
        if (fib::UpperCase1251(f->FieldName()) == wanted) return f.get();
    return nullptr;
}

TField& TFIBDataSet::FieldByName(const std::string& name) const {
    if (TField* f = FindField(name)) return *f;
    throw EFIBError("Field '" + name + "' not found");
}

const TFieldDef* TFIBDataSet::FindFieldDef(const std::string& name) const {
    const std::string wanted = fib::UpperCase1251(name);
    for (const auto& d : FFieldDefs)
        if (fib::UpperCase1251(d.Name) == wanted) return &d;
    return nullptr;
}

// Lookup fields get FieldNo -1 as they have no column of their own. Every other field must match a
// definition, or Open fails with the field's name.
void TFIBDataSet::BindFields() {
    for (auto& f : FFields) {
        if (f->Lookup()) {
            f->FFieldNo = -1;
            continue;
        }
        const TFieldDef* def = FindFieldDef(f->FieldName());
        if (!def) throw EFIBError("Field '" + f->FieldName() + "' not found");
        f->FFieldNo = def->FieldNo;
    }
}

// Observers hear DataSetReset even when opening fails, so each DataSetAboutToReset is paired with
// a reset.
void TFIBDataSet::Open() {
    if (Active()) return;
    Notify([](TDataSetObserver& o) { o.DataSetAboutToReset(); });
    try {
        InternalOpen();
    } catch (...) {
        Notify([](TDataSetObserver& o) { o.DataSetReset(); });
        throw;
    }
    Notify([](TDataSetObserver& o) { o.DataSetReset(); });
    if (Active() && !FRecords.empty()) DoAfterScroll();
}

void TFIBDataSet::InternalOpen() {
    try {
        // Lookup datasets are opened first so LookupValue can read them. A field looking up its
        // own dataset is skipped to avoid reopening it while it opens.
        for (auto& f : FFields)
            if (f->Lookup() && f->LookupDataSet && f->LookupDataSet != this && !f->LookupDataSet->Active())
                f->LookupDataSet->Open();
        // A closed connection unprepares the statements behind the dataset's back: prepare
        // again then, or the statements would re-prepare themselves while rows are read.
        if (!FPrepared || !QSelect().Prepared()) Prepare();
        // Default fields are created only when the caller added none. The flag marks them for
        // destruction on Close or failure, while fields added by the caller survive.
        if (FFields.empty()) {
            CreateFields();
            FDefaultFields = true;
        }
        BindFields();
        FetchAll();
    } catch (...) {
        ClearBuffers();
        if (FDefaultFields) {
            DestroyFields();
            FDefaultFields = false;
        }
        throw;
    }
    // After opening, the first row is current and Bof is set; an empty result leaves no current
    // row and sets Eof.
    FCurrent = FRecords.empty() ? -1 : 0;
    FBof = true;
    FEof = FRecords.empty();
    FState = TDataSetState::dsBrowse;
}

// Reads every row up front. Each record has one slot per select column, but only the slots of
// defined fields are filled.
void TFIBDataSet::FetchAll() {
    TFIBQuery& q = QSelect();
    FRecords.clear();
    q.ExecQuery();
    {
        CursorGuard guard{q};
        const std::size_t columns = static_cast<std::size_t>(q.FieldCount());
        // The statement was set not to fetch on execute, so the first Next fetches the first row.
        for (q.Next(); !q.Eof(); q.Next()) {
            TRecord rec(columns);
            for (const TFieldDef& d : FFieldDefs) rec[d.FieldNo] = q.Fields(d.FieldNo).AsVariant();
            FRecords.push_back(std::move(rec));
        }
    }
    // The auto-commit runs after the guard has closed the cursor.
    AfterStatement(q);
}

void TFIBDataSet::AfterStatement(TFIBQuery& q) {
    // CommitRetaining commits while keeping the transaction's context, so statements bound to it
    // can go on.
    if (AutoCommit && q.Transaction()) q.Transaction()->CommitRetaining();
}

void TFIBDataSet::ClearBuffers() {
    FRecords.clear();
    FOldValues.clear();
    FModified = false;
    FCurrent = -1;
    FEof = FBof = true;
}

void TFIBDataSet::Close() {
    if (!Active()) return;
    Notify([](TDataSetObserver& o) { o.DataSetAboutToReset(); });
    try {
        // A failure to close the cursor is ignored so that Close always reaches the inactive
        // state.
        QSelect().Close();
    } catch (...) {
    }
    ClearBuffers();
    FState = TDataSetState::dsInactive;
    if (FDefaultFields) {
        DestroyFields();
        FDefaultFields = false;
    }
    Notify([](TDataSetObserver& o) { o.DataSetReset(); });
}

void TFIBDataSet::SetState(TDataSetState s) {
    if (s == FState) return;
    FState = s;
    Notify([](TDataSetObserver& o) { o.StateChanged(); });
}

void TFIBDataSet::DoAfterScroll() {
    if (AfterScroll) AfterScroll(*this);
}

// Observers hear of a change only when the row index differs. AfterScroll follows whenever the
// caller says the move was a scroll.
void TFIBDataSet::SetCurrent(int row, bool scrolled) {
    const bool moved = row != FCurrent;
    FCurrent = row;
    if (moved) Notify([row](TDataSetObserver& o) { o.CurrentChanged(row); });
    if (scrolled) DoAfterScroll();
}

void TFIBDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    FBof = true;
    FEof = FRecords.empty();
    if (!FRecords.empty()) SetCurrent(0, FCurrent != 0);
}

void TFIBDataSet::Next() {
    CheckActive();
    CheckBrowseMode();
    // On the last row Next only sets Eof and stays put.
    if (FCurrent + 1 < RecordCount()) {
        FBof = FEof = false;
        SetCurrent(FCurrent + 1, true);
    } else {
        FEof = true;
    }
}

void TFIBDataSet::Prior() {
    CheckActive();
    CheckBrowseMode();
    if (FCurrent > 0) {
        FBof = FEof = false;
        SetCurrent(FCurrent - 1, true);
    } else {
        FBof = true;
    }
}

void TFIBDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    FEof = true;
    FBof = FRecords.empty();
    if (!FRecords.empty()) SetCurrent(RecordCount() - 1, FCurrent != RecordCount() - 1);
}

void TFIBDataSet::MoveTo(int row) {
    CheckActive();
    if (row < 0 || row >= RecordCount()) throw EFIBError("Row " + std::to_string(row) + " out of range");
    if (row == FCurrent) return;
    // Cancelling an untouched new row removes it, which shifts the rows after it.
    if (FState == TDataSetState::dsInsert && !FModified && row > FCurrent) --row;
    CheckBrowseMode();
    FBof = FEof = false;
    SetCurrent(row, row != FCurrent);
}

bool TFIBDataSet::Locate(const std::string& keyFields, const std::vector<TFIBVariant>& values,
                         TLocateOptions options) {
    CheckActive();
    CheckBrowseMode();
    // Values are matched to field names in the given order. An empty name list or a count mismatch
    // throws.
    const std::vector<std::string> names = SplitNames(keyFields);
    if (names.empty() || names.size() != values.size())
        throw EFIBError("Locate needs one value for each of the fields \"" + keyFields + "\"");
    std::vector<const TField*> fields;
    for (const auto& n : names) fields.push_back(&FieldByName(n));
    // The first row where every named field matches becomes current. With no match the current row
    // is kept and false is returned.
    for (int row = 0; row < RecordCount(); ++row) {
        bool match = true;
        for (std::size_t k = 0; k < fields.size() && match; ++k)
            match = fib::SameValue(fields[k]->ValueAt(row), values[k], options.CaseInsensitive);
        if (match) {
            FBof = FEof = false;
            SetCurrent(row, true);
            return true;
        }
    }
    return false;
}

TFIBVariant TFIBDataSet::Lookup(const std::string& keyField, const TFIBVariant& keyValue,
                                const std::string& resultField) const {
    // A closed dataset answers null instead of throwing. An open one returns the result field of
    // the first row whose key matches.
    if (!Active()) return std::monostate{};
    const TField& key = FieldByName(keyField);
    const TField& result = FieldByName(resultField);
    for (int row = 0; row < RecordCount(); ++row)
        if (fib::SameValue(key.ValueAt(row), keyValue)) return result.ValueAt(row);
    return std::monostate{};
}

// An out-of-range row or column yields a null variant.
TFIBVariant TFIBDataSet::RecordValue(int row, int fieldNo) const {
    if (row < 0 || row >= RecordCount() || fieldNo < 0) return std::monostate{};
    const TRecord& rec = FRecords[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(fieldNo) >= rec.size()) return std::monostate{};
    return rec[static_cast<std::size_t>(fieldNo)];
}

TFIBVariant TFIBDataSet::GetFieldValue(const TField& f) const {
    if (!Active() || FCurrent < 0) return std::monostate{};
    return f.ValueAt(FCurrent);
}

TFIBVariant TFIBDataSet::GetOldValue(const TField& f) const {
    // In edit mode the old value is the copy made by Edit. An inserted row has no old value, and
    // in any other state the current value is returned.
    if (FState == TDataSetState::dsEdit && f.FFieldNo >= 0 &&
        static_cast<std::size_t>(f.FFieldNo) < FOldValues.size())
        return FOldValues[static_cast<std::size_t>(f.FFieldNo)];
    if (FState == TDataSetState::dsInsert) return std::monostate{};
    return GetFieldValue(f);
}

TFIBVariant TFIBDataSet::LookupValue(const TField& f, int row) const {
    // KeyFields is used as one field name. A null key returns null without searching the lookup
    // dataset.
    if (!f.LookupDataSet || !f.LookupDataSet->Active()) return std::monostate{};
    const TField* key = FindField(f.KeyFields);
    if (!key || key->Lookup()) return std::monostate{};
    const TFIBVariant keyValue = key->ValueAt(row);
    if (fib::VarIsNull(keyValue)) return keyValue;
    return f.LookupDataSet->Lookup(f.LookupKeyFields, keyValue, f.LookupResultField);
}

// The order of checks is: edit state, then read-only, then the lookup redirect. The record grows
// when the field's column index lies beyond its size.
void TFIBDataSet::SetFieldValue(TField& f, const TFIBVariant& value) {
    CheckEditing();
    if (f.ReadOnly) throw EFIBError("Field '" + f.FieldName() + "' cannot be modified");
    if (f.Lookup()) {
        SetLookupValue(f, value);
        return;
    }
    if (f.FFieldNo < 0) throw EFIBError("Field '" + f.FieldName() + "' is not bound to a column");
    TFIBVariant converted = f.Convert(value);
    TRecord& rec = FRecords[static_cast<std::size_t>(FCurrent)];
    if (static_cast<std::size_t>(f.FFieldNo) >= rec.size()) rec.resize(static_cast<std::size_t>(f.FFieldNo) + 1);
    rec[static_cast<std::size_t>(f.FFieldNo)] = std::move(converted);
    FModified = true;
    const int row = FCurrent;
    Notify([row](TDataSetObserver& o) { o.RowChanged(row); });
}

void TFIBDataSet::SetLookupValue(TField& f, const TFIBVariant& value) {
    // Choosing a looked-up value sets the key column to the key of the row that has it.
    TField& key = FieldByName(f.KeyFields);
    // A null value or an empty text clears the key column.
    if (fib::VarIsNull(value) || (std::holds_alternative<std::string>(value) && std::get<std::string>(value).empty())) {
        key.Clear();
        return;
    }
    if (!f.LookupDataSet || !f.LookupDataSet->Active())
        throw EFIBError("Field '" + f.FieldName() + "' has no open lookup dataset");
    // The lookup runs in reverse: it searches the result field for the chosen value and returns
    // that row's key field. With a lookup showing NAME for ID, choosing "B" yields the ID of the
    // row whose NAME is "B".
    const TFIBVariant keyValue = f.LookupDataSet->Lookup(f.LookupResultField, value, f.LookupKeyFields);
    if (fib::VarIsNull(keyValue))
        throw EFIBError("'" + fib::VarToStr(value) + "' is not a valid value for field '" + f.FieldName() + "'");
    key.SetValue(keyValue);
}

// The new record has one slot per select column. FCurrent is reset to -1 so SetCurrent always
// reports a move, even when the position equals the old current row.
void TFIBDataSet::InsertAt(int position) {
    const std::size_t columns = static_cast<std::size_t>(QSelect().FieldCount());
    Notify([position](TDataSetObserver& o) { o.RowAboutToBeInserted(position); });
    FRecords.insert(FRecords.begin() + position, TRecord(columns));
    Notify([position](TDataSetObserver& o) { o.RowInserted(position); });
    FOldValues.clear();
    FModified = false;
    FBof = FEof = false;
    FCurrent = -1;  // the new row is always a move
    SetState(TDataSetState::dsInsert);
    SetCurrent(position, true);
}

void TFIBDataSet::Insert() {
    CheckActive();
    CheckBrowseMode();
    // The new row goes in front of the current row; an empty dataset inserts at 0.
    InsertAt(FCurrent < 0 ? 0 : FCurrent);
}

void TFIBDataSet::Append() {
    CheckActive();
    CheckBrowseMode();
    InsertAt(RecordCount());
}

void TFIBDataSet::Edit() {
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
    // Editing an empty dataset becomes an insert.
    if (FRecords.empty()) {
        Insert();
        return;
    }
    // The copy serves Cancel for restoring the row and Post for the OLD_ parameters.
    FOldValues = FRecords[static_cast<std::size_t>(FCurrent)];
    FModified = false;
    SetState(TDataSetState::dsEdit);
}

void TFIBDataSet::Cancel() {
    if (FState == TDataSetState::dsInsert) {
        // Back in browse mode before observers hear of the removal, so that one reacting
        // to it (a grid moving its current row) cannot cancel the row a second time.
        const int row = FCurrent;
        FModified = false;
        FState = TDataSetState::dsBrowse;
        Notify([row](TDataSetObserver& o) { o.RowAboutToBeRemoved(row); });
        FRecords.erase(FRecords.begin() + row);
        Notify([row](TDataSetObserver& o) { o.RowRemoved(row); });
        Notify([](TDataSetObserver& o) { o.StateChanged(); });
        FCurrent = -1;
        FEof = FBof = FRecords.empty();
        // Example: removing index 2 of three rows leaves two, and the current row becomes 1.
        if (!FRecords.empty()) SetCurrent(std::min(row, RecordCount() - 1), true);
    } else if (FState == TDataSetState::dsEdit) {
        // Editing is undone by putting back the copy Edit made.
        FRecords[static_cast<std::size_t>(FCurrent)] = FOldValues;
        FOldValues.clear();
        FModified = false;
        const int row = FCurrent;
        Notify([row](TDataSetObserver& o) { o.RowChanged(row); });
        SetState(TDataSetState::dsBrowse);
    }
}

void TFIBDataSet::CheckBrowseMode() {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
    // A changed row is posted and an untouched one cancelled, so an untouched inserted row
    // disappears when the user moves on.
    if (FModified)
        Post();
    else
        Cancel();
}

// NEW_X takes the new value of column X and OLD_X the old one, which is null when no old record is
// given, as on insert. A bare column name takes the new value, another name takes the same-named
// parameter of the prepared select, and anything else becomes null. For example: update T set NAME
// = :NAME where ID = :OLD_ID.
void TFIBDataSet::SetParams(TFIBQuery& q, const TRecord& newValues, const TRecord* oldValues) {
    auto valueOf = [](const TRecord* rec, const TFieldDef* def) -> TFIBVariant {
        if (!rec || !def || static_cast<std::size_t>(def->FieldNo) >= rec->size()) return std::monostate{};
        return (*rec)[static_cast<std::size_t>(def->FieldNo)];
    };
    TFIBQuery& select = QSelect();
    for (int i = 0; i < q.ParamCount(); ++i) {
        TFIBParam& p = q.Param(i);
        const std::string& name = p.Name();
        if (name.rfind("NEW_", 0) == 0) {
            p.SetValue(valueOf(&newValues, FindFieldDef(name.substr(4))));
        } else if (name.rfind("OLD_", 0) == 0) {
            p.SetValue(valueOf(oldValues, FindFieldDef(name.substr(4))));
        } else if (const TFieldDef* def = FindFieldDef(name)) {
            p.SetValue(valueOf(&newValues, def));
        } else if (TFIBParam* sp = select.Prepared() ? select.FindParam(name) : nullptr) {
            p.SetValue(sp->Value());
        } else {
            p.Clear();
        }
    }
}

void TFIBDataSet::ExecModify(TFIBQuery& q, const TRecord& newValues, const TRecord* oldValues) {
    SetParams(q, newValues, oldValues);
    q.ExecQuery();
    q.Close();
    AfterStatement(q);
}

void TFIBDataSet::Post() {
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
    if (BeforePost) BeforePost(*this);
    const bool inserting = FState == TDataSetState::dsInsert;
    TFIBQuery& q = Statement(inserting ? skInsert : skUpdate);
    if (BlankSQL(q.SQL()))
        throw EFIBError(inserting ? "Cannot insert: the dataset has no insert statement."
                                  : "Cannot update: the dataset has no update statement.");
    const auto row = static_cast<std::size_t>(FCurrent);
    // A generated key is fetched only on insert with both KeyGenerator and KeyField set. It is
    // stored in the row before the required-field check, so a required key column passes.
    if (inserting && !KeyGenerator.empty() && !KeyField.empty()) {
        const TFieldDef* key = FindFieldDef(KeyField);
        if (!key) throw EFIBError("Field '" + KeyField + "' not found");
        PrepareKeyQuery();
        TFIBVariant id;
        FKeyQuery->ExecQuery();
        {
            CursorGuard guard{*FKeyQuery};
            FKeyQuery->Next();
            if (!FKeyQuery->Eof()) id = FKeyQuery->Fields(0).AsVariant();
        }
        AfterStatement(*FKeyQuery);
        FRecords[row][static_cast<std::size_t>(key->FieldNo)] = id;
        const int r = FCurrent;
        Notify([r](TDataSetObserver& o) { o.RowChanged(r); });
    }
    // Only bound, non-lookup required fields are checked; the first null one stops the post.
    for (const auto& f : FFields)
        if (!f->Lookup() && f->Required && f->FFieldNo >= 0 &&
            fib::VarIsNull(FRecords[row][static_cast<std::size_t>(f->FFieldNo)]))
            throw EFIBError("Field '" + f->FieldName() + "' must have a value");

    // A failed statement leaves the row in edit with the values it had.
    ExecModify(q, FRecords[row], inserting ? nullptr : &FOldValues);

    // The row is in the database now; a failing refresh must not leave it pending, or
    // posting again would write it twice.
    FOldValues.clear();
    FModified = false;
    SetState(TDataSetState::dsBrowse);
    // The refresh runs only when the refresh statement has text.
    if (!BlankSQL(RefreshSQL())) RefreshCurrent();
    if (AfterPost) AfterPost(*this);
}

// The current row serves as both the new and the old values. Returned columns are copied back by
// name, and when no row comes back the buffer keeps its values.
void TFIBDataSet::RefreshCurrent() {
    TFIBQuery& q = Statement(skRefresh);
    TRecord& rec = FRecords[static_cast<std::size_t>(FCurrent)];
    SetParams(q, rec, &rec);
    q.ExecQuery();
    {
        CursorGuard guard{q};
        q.Next();
        if (!q.Eof()) {
            for (int c = 0; c < q.FieldCount(); ++c) {
                const TFieldDef* def = FindFieldDef(q.Fields(c).Name());
                if (def && static_cast<std::size_t>(def->FieldNo) < rec.size())
                    rec[static_cast<std::size_t>(def->FieldNo)] = q.Fields(c).AsVariant();
            }
        }
    }
    AfterStatement(q);
    const int row = FCurrent;
    Notify([row](TDataSetObserver& o) { o.RowChanged(row); });
}

void TFIBDataSet::Delete() {
    CheckActive();
    // Deleting a row that is still being inserted only removes it from the buffer.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FRecords.empty()) throw EFIBError("Cannot perform this operation on an empty dataset");
    // A pending edit is undone first, so the delete statement sees the row's stored values for
    // both NEW_ and OLD_ parameters.
    if (FState == TDataSetState::dsEdit) Cancel();
    TFIBQuery& q = Statement(skDelete);
    if (BlankSQL(q.SQL())) throw EFIBError("Cannot delete: the dataset has no delete statement.");
    const int row = FCurrent;
    ExecModify(q, FRecords[static_cast<std::size_t>(row)], &FRecords[static_cast<std::size_t>(row)]);
    // The row leaves the buffer only after the statement succeeded; a failure keeps it in place.
    Notify([row](TDataSetObserver& o) { o.RowAboutToBeRemoved(row); });
    FRecords.erase(FRecords.begin() + row);
    Notify([row](TDataSetObserver& o) { o.RowRemoved(row); });
    FCurrent = -1;
    FEof = FBof = FRecords.empty();
    if (!FRecords.empty()) SetCurrent(std::min(row, RecordCount() - 1), true);
}
