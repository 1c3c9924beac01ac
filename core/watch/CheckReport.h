#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/pass/PassMessage.h"

#include "core/settings/ConnectionSecurity.h"
#include "core/watch/WatchHealth.h"
#include "mail/MailError.h"

namespace core {

// A server certificate the user is asked about.
struct CertificateQuestion {
    MailService service = MailService::Pop3;
    std::string host;
    int port = 0;
    mail::CertificateProblem problem = mail::CertificateProblem::Other;
    mail::CertificateInfo certificate;
    bool changed = false;  // not the one the user trusted before
};

// How one check went, for the window to show.
struct CheckReport {
    // The check did not get its work done; `trouble` says why (UTF-8).
    bool failed = false;
    std::string trouble;
    // A certificate to ask the user about, unless they refused it already in
    // this monitoring run.
    std::optional<CertificateQuestion> certificate;
    // The provider refused the sign-in: the user is told once (the reason,
    // UTF-8), and the checks go on failing until they sign in again.
    std::optional<std::string> signInNeeded;
    // The messages the deletion guard held back, in the order they were
    // examined: not deleted, a warning rather than trouble. The user is asked
    // (Watch::AllowGuardedDeletions, Watch::KeepGuardedMessages).
    std::vector<PassMessage> guarded;
    // Trouble began or ended with this check.
    WatchHealth::Change health = WatchHealth::Change::None;
};

}  // namespace core
