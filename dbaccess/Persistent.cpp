/*
 * Implements copying between persistent objects and the owned item list: items come from
 * CreateItem, each change notifies OnChange unless held by BeginUpdate, and a collection assign
 * clears and copies item by item.
 */
#include "dbaccess/Persistent.h"

#include <algorithm>

#include "fib/FIBError.h"

void TPersistent::Assign(const TPersistent* source) {
    throw EFIBError(std::string("Cannot assign a ") + (source ? source->ClassName() : "nil") + " to a " +
                    ClassName());
}

TCollectionItem& TCollection::Item(int index) const {
    if (index < 0 || index >= Count()) throw EFIBError("List index out of bounds (" + std::to_string(index) + ")");
    return *FItems[static_cast<std::size_t>(index)];
}

TCollectionItem& TCollection::AddItem() {
    std::unique_ptr<TCollectionItem> item = CreateItem();
    // The back pointer lets an item reach its list, as TMacroParam::Query does.
    item->FCollection = this;
    FItems.push_back(std::move(item));
    Changed();
    return *FItems.back();
}

void TCollection::Delete(int index) {
    Item(index);  // range check
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TCollection::Clear() {
    if (FItems.empty()) return;
    FItems.clear();
    Changed();
}

void TCollection::EndUpdate() {
    // Extra EndUpdate calls at zero are ignored; only the outermost one announces the change.
    if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Changed() {
    if (FUpdateCount == 0 && OnChange) OnChange();
}

void TCollection::Assign(const TPersistent* source) {
    const auto* src = dynamic_cast<const TCollection*>(source);
    if (!src) {
        TPersistent::Assign(source);
        return;
    }
    // Assigning a collection to itself returns early, since Clear would destroy the source items.
    if (src == this) return;
    TCollectionUpdate update(this);
    Clear();
    for (int i = 0; i < src->Count(); ++i) AddItem().Assign(&src->Item(i));
}
