/*
 * Sets up the main window's four configuration datasets on one database and transaction: table
 * statements, key fields with their generators, plain fields and lookup fields. Items show the
 * names of their sender and receiver through lookups into the objects dataset. Flows show
 * publication names through a lookup into the publications dataset and select only the rows of one
 * item through a macro filter. The objects, items and subscriptions commit automatically;
 * publications wait for the configuration transaction to be committed.
 */
#include "ui/MainDataSets.h"

#include "ui/DataSetDefs.h"

namespace quillon {

void DefineMainDataSets(const TMainDataSets& sets, TFIBDatabase& db, TFIBTransaction& tr) {
    TEnhIBDataSet& objects = sets.qrObjects;
    AttachDataSet(objects, db, tr);
    SetTableStatements(objects, "DD_OBJECTS", {"ID", "NAME"});
    objects.AutoCommit = true;
    AddIntegerField(objects, "ID", true);
    AddStringField(objects, "NAME", 50, true);

    TEnhIBDataSet& items = sets.qrItems;
    AttachDataSet(items, db, tr);
    SetTableStatements(items, "DD_REPL_ITEMS", {"ID", "DESCR", "PUBLISHER_ID", "SUBSCRIBER_ID"});
    items.KeyField = "ID";
    items.KeyGenerator = "GEN_DD_REPL_ITEMS_KOD";
    items.AutoCommit = true;
    AddIntegerField(items, "ID");
    AddIntegerField(items, "PUBLISHER_ID", true);
    AddIntegerField(items, "SUBSCRIBER_ID", true);
    // PUBLISHER_ID is matched against the objects' ID, and that row's NAME is shown as Sender;
    // Receiver does the same with SUBSCRIBER_ID.
    AddLookupField(items, "Sender", objects, "PUBLISHER_ID", "ID", "NAME", 50, true);
    AddLookupField(items, "Receiver", objects, "SUBSCRIBER_ID", "ID", "NAME", 50, true);
    AddStringField(items, "DESCR", 50, true);

    TEnhIBDataSet& publications = sets.qrPublic;
    AttachDataSet(publications, db, tr);
    SetTableStatements(publications, "DD_PUBLICATIONS", {"ID", "NAME"});
    publications.KeyField = "ID";
    publications.KeyGenerator = "Gen_Publications_Kod";
    // Posts here stay uncommitted until trConfig is committed, for example by SaveConfigWork's
    // CommitRetaining.
    publications.AutoCommit = false;
    AddIntegerField(publications, "ID");
    AddStringField(publications, "NAME", 250);

    TEnhIBDataSet& subscriptions = sets.qrSubscript;
    AttachDataSet(subscriptions, db, tr);
    SetTableStatements(subscriptions, "DD_SUBSCRIPTIONS", {"ID", "PUBLICATION_ID", "REP_ITEM_ID"}, "%Filter");
    // The window fills :ItemKod with the current item's ID; a null value matches no row.
    subscriptions.MacroByName(0, "Filter")->SetValue("where Rep_Item_Id = :ItemKod");
    subscriptions.KeyField = "ID";
    subscriptions.KeyGenerator = "GEN_DD_SUBSCRIPTIONS_KOD";
    subscriptions.AutoCommit = true;
    AddIntegerField(subscriptions, "ID");
    AddIntegerField(subscriptions, "PUBLICATION_ID", true);
    AddIntegerField(subscriptions, "REP_ITEM_ID");
    AddLookupField(subscriptions, "DataFlow", publications, "PUBLICATION_ID", "ID", "NAME", 50, true);
}

}  // namespace quillon
