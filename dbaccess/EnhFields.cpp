/*
 * Copies the enhanced settings of one field onto another of the same enhanced class, for use when
 * one dataset is assigned from another. Each public copy narrows both fields to one class through
 * SameClass and returns without change when either field is of another class. CopyCommon then
 * moves the settings shared by all five classes, and each kind adds its own: the edit mask for
 * dates and strings, display and edit formats for numbers, and the switch field and parameter list
 * for strings. CopyEnhAttributes picks the copy by the target's class alone.
 */
#include "dbaccess/EnhFields.h"

FIB_DEFINE_FIELD_CLASS(TEnhStringField)
FIB_DEFINE_FIELD_CLASS(TEnhIntegerField)
FIB_DEFINE_FIELD_CLASS(TEnhFloatField)
FIB_DEFINE_FIELD_CLASS(TEnhDateField)
FIB_DEFINE_FIELD_CLASS(TEnhDateTimeField)

namespace {

// Both casts must succeed, so a string target with an integer source yields false and the caller
// copies nothing; t and s are set either way.
template <class F>
bool SameClass(TField& target, const TField& source, F*& t, const F*& s) {
    t = dynamic_cast<F*>(&target);
    s = dynamic_cast<const F*>(&source);
    return t && s;
}

template <class F>
void CopyCommon(F& t, const F& s) {
    t.Attributes = s.Attributes;
    t.LookUpTableName = s.LookUpTableName;
    t.LookupKeyFields = s.LookupKeyFields;
    t.LookupResultField = s.LookupResultField;
    t.KeyFields = s.KeyFields;
}

template <class F>
void CopyDateAttributes(TField& target, const TField& source) {
    F* t;
    const F* s;
    if (!SameClass(target, source, t, s)) return;
    CopyCommon(*t, *s);
    t->Origin = s->Origin;
    t->EditMask = s->EditMask;
}

template <class F>
void CopyNumericAttributes(TField& target, const TField& source) {
    F* t;
    const F* s;
    if (!SameClass(target, source, t, s)) return;
    CopyCommon(*t, *s);
    t->DisplayFormat = s->DisplayFormat;
    t->EditFormat = s->EditFormat;
    t->Origin = s->Origin;
}

}  // namespace

namespace enhfields {

void CopyEnhStringAttributes(TField& target, const TField& source) {
    TEnhStringField* t;
    const TEnhStringField* s;
    // A field copied onto itself is skipped as well, so its switch list is never assigned from
    // itself.
    if (!SameClass(target, source, t, s) || t == s) return;
    CopyCommon(*t, *s);
    t->Origin = s->Origin;
    t->EditMask = s->EditMask;
    t->SwitchField = s->SwitchField;
    // Only string fields build a switch list in their constructor, which is why this copy alone
    // touches it.
    t->SwitchParams()->Assign(s->SwitchParams());
}

void CopyEnhIntegerAttributes(TField& target, const TField& source) {
    CopyNumericAttributes<TEnhIntegerField>(target, source);
}
void CopyEnhFloatAttributes(TField& target, const TField& source) {
    CopyNumericAttributes<TEnhFloatField>(target, source);
}
void CopyEnhDateAttributes(TField& target, const TField& source) { CopyDateAttributes<TEnhDateField>(target, source); }
void CopyEnhDateTimeAttributes(TField& target, const TField& source) {
    CopyDateAttributes<TEnhDateTimeField>(target, source);
}

void CopyEnhAttributes(TField& target, const TField& source) {
    // The source's class is not checked here; a mismatch is caught inside the chosen copy, which
    // then does nothing.
    if (dynamic_cast<TEnhStringField*>(&target))
        CopyEnhStringAttributes(target, source);
    else if (dynamic_cast<TEnhIntegerField*>(&target))
        CopyEnhIntegerAttributes(target, source);
    else if (dynamic_cast<TEnhFloatField*>(&target))
        CopyEnhFloatAttributes(target, source);
    else if (dynamic_cast<TEnhDateField*>(&target))
        CopyEnhDateAttributes(target, source);
    else if (dynamic_cast<TEnhDateTimeField*>(&target))
        CopyEnhDateTimeAttributes(target, source);
}

}  // namespace enhfields
