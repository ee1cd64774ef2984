#pragma once
// How a conflict between a sender's operation and the receiver's row is decided.
enum class TConflictRule {
    Configured,    // the rule the configuration sets for the item and table (sender wins when none)
    SenderWins,    // the operation is applied
    ReceiverWins,  // the operation is recorded and not applied
    Hold,          // the operation waits in the temporary log for the operator
};
