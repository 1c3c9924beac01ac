// The pipelining of Pop3Client (RFC 2449 PIPELINING): the planned run of
// retrievals, the window of commands sent ahead, the replies outstanding and
// a DELE given meanwhile.
#include <algorithm>
#include <string>
#include <vector>

#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/Pop3Client.h"
#include "mail/Pop3ClientSteps.h"

namespace mail {
namespace {

using pop3::IsPositive;
using pop3::NotUnderstood;
using pop3::Refused;
using pop3::RetrievalName;

}  // namespace

// Drops the bookkeeping without reading anything; here it follows closing the connection, after
// which the tracked replies can no longer be read.
void Pop3Client::ForgetPipeline() {
    outstanding_.clear();
    plan_.clear();
}

// Counts the TOP and RETR requests sent but not yet read; DELE requests in between take no place
// in the window.
std::size_t Pop3Client::RetrievalsOutstanding() const {
    return static_cast<std::size_t>(
        std::count_if(outstanding_.begin(), outstanding_.end(),
                      [](const Request& r) { return r.kind != Kind::Dele; }));
}

// Expects a DELE at the front of outstanding_; its one-line reply is read and the request popped
// before the check, keeping the queue in step with the wire.
void Pop3Client::ReadDeleReply(LineConnection& connection) {
    step_ = "DELE";
    const std::string reply = connection.ReadLine();
    outstanding_.pop_front();
    if (!IsPositive(reply)) {
        // The caller went on as if the message were gone: QUIT would commit
        // a session that is not what it believes.
        connection.Close();
        ForgetPipeline();
        throw MailError(Refused("DELE", reply), reply);
    }
}

// Reads and discards the reply to the front retrieval. A -ERR is one line and ends it; after a
// +OK, the multiline content is drained so the next reply starts on a fresh line.
void Pop3Client::SkipRetrieval(LineConnection& connection) {
    step_ = RetrievalName(outstanding_.front().kind == Kind::Top);
    const std::string reply = connection.ReadLine();
    outstanding_.pop_front();
    if (reply.starts_with("-ERR")) {
        return;
    }
    if (!IsPositive(reply)) {
        connection.Close();
        ForgetPipeline();
        throw MailError(NotUnderstood(step_, reply), reply);
    }
    connection.ReadMultiline([](std::string_view) {});
}

// Reads replies in the order they were sent until none is left, so the next command's reply is the
// next line on the connection.
void Pop3Client::ReadOutstanding() {
    while (!outstanding_.empty()) {
        LineConnection& connection = *connection_;
        if (outstanding_.front().kind == Kind::Dele) {
            ReadDeleReply(connection);
        } else {
            SkipRetrieval(connection);
        }
    }
}

// Abandons the rest of the plan: what was already sent must still be read, but nothing more goes
// out from it.
void Pop3Client::LeavePlan() {
    ReadOutstanding();
    plan_.clear();
}

// If the request matches the first retrieval in flight, or the head of plan_ when none is in
// flight, it belongs to the pipelined run and the window is topped up from plan_. Otherwise the
// run is left and the command goes out alone.
void Pop3Client::SendRetrieval(LineConnection& connection, Request request) {
    const auto command = [](const Request& r) {
        return r.kind == Kind::Top ? "TOP " + std::to_string(r.number) + " 0\r\n"
                                   : "RETR " + std::to_string(r.number) + "\r\n";
    };
    // DELE entries are skipped, so a DELE sent meanwhile does not break the order of the
    // retrievals around it.
    const auto next = std::find_if(outstanding_.begin(), outstanding_.end(),
                                   [](const Request& r) { return r.kind != Kind::Dele; });
    const bool sentAhead =
        next != outstanding_.end() && next->kind == request.kind && next->number == request.number;
    const bool planned = next == outstanding_.end() && !plan_.empty() &&
                         plan_.front().kind == request.kind &&
                         plan_.front().number == request.number;
    if (!sentAhead && !planned) {
        // LeavePlan reads other replies, and reading them sets step_, so the caller's step is
        // restored afterwards.
        const std::string_view what = step_;
        LeavePlan();
        step_ = what;
        connection.Write(command(request));
        outstanding_.push_back(request);
        return;
    }
    // One write for the whole batch: one segment on the wire, not one each.
    std::string batch;
    // Keeps at most kPipelineWindow + 1 retrievals in flight, the one asked for included. If
    // kPipelineWindow were 3 and one retrieval were in flight, three more would be sent here.
    while (!plan_.empty() && RetrievalsOutstanding() < kPipelineWindow + 1) {
        batch += command(plan_.front());
        outstanding_.push_back(plan_.front());
        plan_.pop_front();
    }
    // Empty when the window was already full; the requested retrieval is then among those sent
    // ahead.
    if (!batch.empty()) {
        connection.Write(batch);
    }
}

// Precondition: outstanding_ holds a retrieval behind any DELEs, since front() is called with no
// emptiness check.
void Pop3Client::ReadUpToRetrieval(LineConnection& connection) {
    while (outstanding_.front().kind == Kind::Dele) {
        ReadDeleReply(connection);
    }
}

void Pop3Client::PlanRetrievals(std::vector<int> numbers, Fetch fetch) {
    return HidingToken([&]() -> void {
        const Kind kind = fetch == Fetch::HeadersOnly ? Kind::Top : Kind::Retr;
        // Retrievals already sent that the new plan begins with stay where they
        // are; any others are read and thrown away.
        std::size_t kept = 0;
        // The prefix holds when the retrievals in flight, DELEs aside, are the first of the new
        // numbers in order and of the same kind. For example, RETR 3 and 4 in flight with numbers
        // {3,4,5} keep 2, so plan_ gets only 5.
        bool prefix = true;
        for (const Request& r : outstanding_) {
            if (r.kind == Kind::Dele) {
                continue;
            }
            if (kept < numbers.size() && r.kind == kind && r.number == numbers[kept]) {
                ++kept;
            } else {
                prefix = false;
                break;
            }
        }
        if (!prefix) {
            // Otherwise every reply in flight is read and discarded under the step name RETR, and
            // the whole new list is planned.
            Guarded("RETR", [&](LineConnection&) { ReadOutstanding(); });
            kept = 0;
        }
        plan_.clear();
        // Without pipelining, plan_ stays empty, so SendRetrieval always takes its single-command
        // path.
        if (!capabilities_.pipelining) {
            return;  // one command at a time, as they are asked for
        }
        for (std::size_t i = kept; i < numbers.size(); ++i) {
            plan_.push_back(Request{kind, numbers[i]});
        }
    });
}

void Pop3Client::Delete(int number) {
    return HidingToken([&]() -> void {
        const std::string line = "DELE " + std::to_string(number);
        deletionMarked_ = true;
        // With pipelining and replies pending, the DELE is written behind them and its reply read
        // later in order by ReadOutstanding or ReadUpToRetrieval, so nothing has to be read first.
        if (capabilities_.pipelining && !outstanding_.empty()) {
            Guarded("DELE", [&](LineConnection& connection) {
                connection.WriteLine(line);
                outstanding_.push_back(Request{Kind::Dele, number});
            });
            return;
        }
        // With nothing in flight, the DELE goes through Command as a single step.
        Command(line, "DELE", false);
    });
}

}  // namespace mail
