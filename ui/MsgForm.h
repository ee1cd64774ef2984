#pragma once
// The progress window of a batch job: the job's fixed message and, below it, the
// replicator's latest progress message. It frees itself when closed.
#include <QWidget>

#include <memory>
#include <string>

#include "engine/JobContract.h"
#include "engine/ProgressPacer.h"

namespace Ui {
class TMsg_fm;
}
class TReplicator;

class TMsg_fm : public QWidget {
    Q_OBJECT
public:
    explicit TMsg_fm(QWidget* parent = nullptr);
    ~TMsg_fm() override;

    std::unique_ptr<Ui::TMsg_fm> ui;
    // Also write the progress to standard error as quillon-cli does (batch mode without a
    // display).
    bool EchoToStdErr = false;

    // Shows the message (a count also in the bar), then lets the windows repaint (a few
    // dozen times a second at most). Input waits until the job ends, so nothing can start a
    // second replicator operation meanwhile.
    void Replicator1JobProgress(TReplicator& Sender, const TJobProgress& Progress);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();

    TProgressPacer FRepaints{std::chrono::milliseconds(40)};
};

// The current progress window; empty when no batch job runs.
extern TMsg_fm* Msg_fm;
