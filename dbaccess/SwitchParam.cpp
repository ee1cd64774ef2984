/*
 * Copies a switch entry field by field from another switch entry, and names it by its link in
 * lists.
 */
#include "dbaccess/SwitchParam.h"

void TSwitchParam::Assign(const TPersistent* source) {
    const auto* src = dynamic_cast<const TSwitchParam*>(source);
    if (!src) {
        TCollectionItem::Assign(source);
        return;
    }
    // Holds the owning list's notice until all five fields are copied.
    TCollectionUpdate update(Collection());
    LinkName = src->LinkName;
    TableName = src->TableName;
    KeyField = src->KeyField;
    ResultField = src->ResultField;
    GridId = src->GridId;
}

std::string TSwitchParam::GetDisplayName() const {
    return persistent::IsBlankName(LinkName) ? "New Parameter" : LinkName;
}

void TSwitchParamList::Assign(const TPersistent* source) { AssignSameList<TSwitchParamList>(source); }
