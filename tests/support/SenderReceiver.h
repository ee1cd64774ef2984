#pragma once
// A configuration database and two work databases holding the same tables, prepared as
// the sender (database object 1) and the receiver (2), each with a replicator bound to it.
#include <functional>
#include <string>
#include <vector>

#include "engine/Replicator.h"
#include "tests/support/BoundReplicator.h"
#include "tests/support/TestDatabases.h"

class SenderReceiverTest : public DatabaseTest {
protected:
    // configure fills the configuration database; tables run at both sides before they
    // are prepared.
    void SetUpSides(const std::function<void(testdb::Connection&)>& configure, const std::vector<std::string>& tables) {
        configPath = NewConfigDatabase();
        config = testdb::OpenConnection(configPath);
        configure(config);
        senderPath = NewDatabase("sender.gdb");
        receiverPath = NewDatabase("receiver.gdb");
        sender = testdb::OpenConnection(senderPath);
        receiver = testdb::OpenConnection(receiverPath);
        for (auto* side : {&sender, &receiver})
            for (const auto& sql : tables) testdb::Exec(*side, sql);
        testdb::Bind(out, sender, config);
        testdb::Bind(in, receiver, config);
        out.PrepareDatabase(1, 1);
        in.PrepareDatabase(2, 1);
    }

    std::string configPath, senderPath, receiverPath;
    testdb::Connection config, sender, receiver;
    TReplicator out, in;
};
