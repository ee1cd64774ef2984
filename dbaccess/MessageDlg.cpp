/*
 * Routes every message box to one process-wide handler, falling back to standard error with a
 * fixed answer when none is installed.
 */
#include "dbaccess/MessageDlg.h"

#include <iostream>

#include "fib/CodePage1251.h"

namespace {

TMessageHandler& Handler() {
    static TMessageHandler handler;
    return handler;
}

}  // namespace

namespace msgdlg {

TMessageHandler SetMessageHandler(TMessageHandler handler) {
    TMessageHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    if (Handler()) return Handler()(TMessageRequest{text, type, buttons});
    std::cerr << fib::Win1251ToUtf8(text) << std::endl;
    // Example: mbOKCancel has the Cancel bit, so it answers mrCancel; mbYes | mbNo answers mrNo.
    if (buttons & Buttons(mbCancel)) return mrCancel;
    if (buttons & Buttons(mbNo)) return mrNo;
    return mrOk;
}

}  // namespace msgdlg
