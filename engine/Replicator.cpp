/*
 * Holds the work and configuration connections, their transactions and five queries bound to them.
 * A job runs StartJob, reports progress and calls FailJob on errors, then calls FinishJob.
 * ReportProgress passes each report to both listeners, and TProgressCounter formats counted steps.
 * CheckWorkSide and CheckConfigSide refuse work on a side whose database or transaction was never
 * set.
 */
#include "engine/Replicator.h"

#include <charconv>
#include <filesystem>

#include "fib/FIBError.h"

// The five queries exist from construction, so the setters and CloseQueries never meet a null
// query.
TReplicator::TReplicator()
    : FLogQuery(std::make_unique<TFIBQuery>()),
      FValuesQuery(std::make_unique<TFIBQuery>()),
      FFieldsQuery(std::make_unique<TFIBQuery>()),
      FConfigQuery(std::make_unique<TFIBQuery>()),
      FWorkQuery(std::make_unique<TFIBQuery>()) {}

TReplicator::~TReplicator() = default;

// The work, log and values queries follow the work database. A null pointer clears FWorkDB but
// leaves the queries on their previous database, and CheckWorkSide then reports the side as unset.
void TReplicator::SetWorkDB(TFIBDatabase* db) {
    if (db) {
        FWorkQuery->SetDatabase(db);
        FLogQuery->SetDatabase(db);
        FValuesQuery->SetDatabase(db);
    }
    FWorkDB = db;
}

// Only the configuration and fields queries belong to the configuration side.
void TReplicator::SetConfigDB(TFIBDatabase* db) {
    if (db) {
        FConfigQuery->SetDatabase(db);
        FFieldsQuery->SetDatabase(db);
    }
    FConfigDB = db;
}

void TReplicator::SetTran(TFIBTransaction* tr) {
    if (tr) {
        FWorkQuery->SetTransaction(tr);
        FLogQuery->SetTransaction(tr);
        FValuesQuery->SetTransaction(tr);
    }
    FTran = tr;
}

void TReplicator::SetCfgTran(TFIBTransaction* tr) {
    if (tr) {
        FConfigQuery->SetTransaction(tr);
        FFieldsQuery->SetTransaction(tr);
    }
    FCfgTran = tr;
}

// A bare text counts as a step of the current operation.
void TReplicator::ReportProgress(const std::string& JobDesc) {
    ReportProgress(TJobProgress{JobDesc, FOutcome.Operation, TProgressKind::Step});
}

void TReplicator::ReportProgress(const TJobProgress& Progress) {
    // Only step reports replace FStep, so FailJob records the last named step even after many
    // count reports.
    if (Progress.Kind == TProgressKind::Step) FStep = Progress.Text;
    if (OnJobProgress) OnJobProgress(*this, Progress.Text);
    if (OnProgress) OnProgress(*this, Progress);
}

// Clears the outcome and the step of any earlier job, so FailJob can record a new first error.
void TReplicator::StartJob(TJobOperation Operation) {
    FOutcome = TJobOutcome{};
    FOutcome.Operation = Operation;
    FStep.clear();
}

void TReplicator::FailJob(const std::exception& Error) {
    if (!FOutcome.Succeeded) return;  // the first error is the cause; later ones follow from it
    FOutcome.Succeeded = false;
    TJobError& error = FOutcome.Error;
    error.Text = Error.what();
    error.Step = FStep;
    // Server errors are tested first and keep their codes, call and statement. Other EFIBError
    // count as engine errors, and everything else counts as a system error.
    if (const auto* server = dynamic_cast<const EFIBInterBaseError*>(&Error)) {
        error.Source = TErrorSource::Server;
        error.SqlCode = server->SQLCode;
        error.EngineCode = server->IBErrorCode;
        error.Call = server->Call;
        error.Statement = server->Statement;
    } else if (dynamic_cast<const EFIBError*>(&Error)) {
        error.Source = TErrorSource::Engine;
    } else {
        error.Source = TErrorSource::System;
    }
}

void TReplicator::FinishJob(const std::string& Name) {
    // For Name "Import" this reports "Import successful" or "Import failed", with the matching
    // kind.
    const std::string text = Name + (FOutcome.Succeeded ? " successful" : " failed");
    ReportProgress(TJobProgress{text, FOutcome.Operation,
                                FOutcome.Succeeded ? TProgressKind::Succeeded : TProgressKind::Failed});
}

// The prefix length is kept so that Report can cut FText back to it. Prefix "Row " with total 500
// and Shown gives "Row 12 of 500".
TProgressCounter::TProgressCounter(TReplicator& replicator, std::string prefix, std::int64_t total,
                                   TTotalInText totalInText)
    : FReplicator(replicator), FText(std::move(prefix)), FPrefixLength(FText.size()),
      FSuffix(totalInText == TTotalInText::Shown ? " of " + std::to_string(total) : std::string()),
      FTotal(total) {}

void TProgressCounter::Report(std::int64_t textNumber, std::int64_t done) {
    // Without a listener nothing is formatted, which keeps tight loops cheap.
    if (!FReplicator.HasProgressListener()) return;
    char digits[24];
    // 24 chars hold any int64 in decimal, sign included.
    const auto end = std::to_chars(digits, digits + sizeof digits, textNumber).ptr;
    // FText is reused: cutting it back to the prefix avoids building a new string for each report.
    FText.resize(FPrefixLength);
    FText.append(digits, end);
    FText += FSuffix;
    // The last field tells the listener whether the total is part of the text.
    FReplicator.ReportProgress(TJobProgress{FText, FReplicator.Outcome().Operation, TProgressKind::Count, done,
                                            FTotal, !FSuffix.empty()});
}

void TReplicator::ReportInformation(const std::string& Text) {
    if (OnInformation) OnInformation(*this, Text);
}

// Closes every query of both sides, whether or not it is open.
void TReplicator::CloseQueries() {
    FLogQuery->Close();
    FValuesQuery->Close();
    FFieldsQuery->Close();
    FConfigQuery->Close();
    FWorkQuery->Close();
}

// The name is built once and then cached in FileName. Only spaces are trimmed from the temporary
// folder's path, so "/tmp" gives "/tmp/_repl_.swp".
const std::string& TReplicator::TransportFileName() {
    if (FileName.empty()) {
        std::string folder = std::filesystem::temp_directory_path().string();
        const auto first = folder.find_first_not_of(' ');
        const auto last = folder.find_last_not_of(' ');
        folder = first == std::string::npos ? std::string() : folder.substr(first, last - first + 1);
        // The folder path is joined with the separator and the name as they stand:
        // a folder ending in a separator gives two in a row, which the file system accepts.
        FileName = folder + static_cast<char>(std::filesystem::path::preferred_separator) + "_repl_.swp";
    }
    return FileName;
}

// Both the database and the transaction must be set; either one alone is refused.
void TReplicator::CheckWorkSide() const {
    if (!FWorkDB || !FTran) throw EFIBError("The work database and its transaction are not set");
}

void TReplicator::CheckConfigSide() const {
    if (!FConfigDB || !FCfgTran) throw EFIBError("The configuration database and its transaction are not set");
}
