/*
 * Holds a statement's macros and turns its text into what the server sees: references are looked
 * up case-insensitively and replaced by quoted or bare values, then slash digit groups get full
 * stops. Changing a value on a prepared owning query prepares it again at once, carrying parameter
 * values over by position.
 */
#include "dbaccess/MacroParam.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "dbaccess/EnhIBQuery.h"
#include "fib/FIBFields.h"

namespace {

bool IsLetterOrUnderscore(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parameter values carried over a new prepare by position.
constexpr int kMaxCarriedParams = 256;

}  // namespace

TEnhIBQuery* TMacroParam::Query() const {
    const auto* list = static_cast<const TMacroParamList*>(Collection());
    return list ? list->Query() : nullptr;
}

void TMacroParam::SetValue(const std::string& value) {
    // Stored before the prepare, since the prepare expands the text with this entry's value.
    const std::string previous = std::exchange(FValue, value);
    TEnhIBQuery* q = Query();
    // A free entry or an unprepared query only stores the value, used at the next prepare.
    if (!q || !q->Prepared()) return;
    std::vector<TFIBVariant> saved;
    const int count = std::min(q->ParamCount(), kMaxCarriedParams);
    saved.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) saved.push_back(q->Param(i).Value());
    try {
        q->Prepare();
    } catch (...) {
        // A refused re-prepare (an open cursor or dataset) keeps the old preparation, so
        // the old value goes back with it: otherwise the next open would run the old text
        // while the macro showed the new one. A failed server prepare leaves the statement
        // unprepared, and the new value then takes effect at the next prepare.
        if (q->Prepared()) FValue = previous;
        throw;
    }
    // Example: with three saved values and four parameters after the prepare, the first three get
    // theirs back and the fourth is cleared.
    for (int k = 0; k < q->ParamCount(); ++k) {
        if (k < static_cast<int>(saved.size()))
            q->Param(k).SetValue(saved[static_cast<std::size_t>(k)]);
        else
            q->Param(k).Clear();
    }
}

void TMacroParam::Assign(const TPersistent* source) {
    const auto* src = dynamic_cast<const TMacroParam*>(source);
    if (!src) {
        TCollectionItem::Assign(source);
        return;
    }
    // Holds the list's change notice until the copy is done, so OnChange fires at most once, on
    // leaving.
    TCollectionUpdate update(Collection());
    Name = src->Name;
    SetValue(src->Value());
    ParamType = src->ParamType;
}

std::string TMacroParam::GetDisplayName() const { return persistent::IsBlankName(Name) ? "New Parameter" : Name; }

std::unique_ptr<TCollectionItem> TMacroParamList::CreateItem() const { return std::make_unique<TMacroParam>(); }

TMacroParam* TMacroParamList::Find(const std::string& name) const {
    const std::string wanted = macrotext::FoldMacroName(name);
    for (int i = 0; i < Count(); ++i)
        if (macrotext::FoldMacroName(Items(i).Name) == wanted) return &Items(i);
    return nullptr;
}

void TMacroParamList::Assign(const TPersistent* source) { AssignSameList<TMacroParamList>(source); }

namespace macrotext {

std::string FoldMacroName(const std::string& name) { return fib::UpperCase1251(name); }

std::string ExpandMacroReferences(const std::string& s, const TMacroParamList& macros) {
    std::size_t percent = s.find('%');
    if (percent == std::string::npos) return s;
    std::string result = s.substr(0, percent);
    for (;;) {
        const std::size_t start = percent + 1;
        std::size_t end = start;
        while (end < s.size() && IsLetterOrUnderscore(s[end])) ++end;
        if (end == start) {
            result += '%';  // no name: not a reference
        } else if (const TMacroParam* m = macros.Find(s.substr(start, end - start))) {
            if (m->ParamType == 0)
                result += "'" + m->Value() + "'";
            else
                result += m->Value();
        }
        // Copies the text up to the next '%' (or the end) unchanged; after a bare '%' this brings
        // the characters that followed it.
        percent = s.find('%', end);
        result.append(s, end, (percent == std::string::npos ? s.size() : percent) - end);
        if (percent == std::string::npos) return result;
    }
}

std::string RewriteDateLiterals(std::string s) {
    std::size_t i = 0;
    while (i + 6 <= s.size()) {
        const char* c = s.data() + i;
        // Example: "1/23/4" becomes "1.23.4"; neighbours are not checked, so in "11/22/33" the
        // inner "1/22/3" matches and the text becomes "11.22.33".
        if (IsDigit(c[0]) && c[1] == '/' && IsDigit(c[2]) && IsDigit(c[3]) && c[4] == '/' && IsDigit(c[5])) {
            s[i + 1] = s[i + 4] = '.';
            i += 6;
        } else if (IsDigit(c[0]) && c[1] == '/' && IsDigit(c[2]) && c[3] == '/' && IsDigit(c[4]) &&
                   IsDigit(c[5])) {
            s[i + 1] = s[i + 3] = '.';
            i += 6;
        } else {
            ++i;
        }
    }
    return s;
}

std::string ExpandMacros(const std::string& text, const TMacroParamList& macros) {
    return RewriteDateLiterals(ExpandMacroReferences(text, macros));
}

void RegisterMacros(const std::string& s, TMacroParamList& macros) {
    for (std::size_t percent = s.find('%'); percent != std::string::npos;) {
        std::size_t end = percent + 1;
        while (end < s.size() && (IsLetterOrUnderscore(s[end]) || IsDigit(s[end]))) ++end;
        const std::string name = s.substr(percent + 1, end - percent - 1);
        // A lone '%' (empty name) and a name already listed, in any letter case, add nothing.
        if (!name.empty() && !macros.Find(name)) {
            TMacroParam& m = macros.Add();
            m.Name = name;
            m.ParamType = 1;
        }
        percent = s.find('%', end);
    }
}

}  // namespace macrotext
