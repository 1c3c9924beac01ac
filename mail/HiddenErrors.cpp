/*
 * Rethrows the MailError being handled with secrets hidden. Each function rethrows the active
 * exception and catches it by its most specific known type. An error whose texts hold no secret
 * passes on untouched; otherwise a fresh error of the same type is built from the hidden texts.
 * RethrowHiddenAfter always rebuilds the error as a plain MailError.
 */
#include "mail/HiddenErrors.h"

#include <string>

#include "mail/MailError.h"
#include "mail/TokenRefused.h"

namespace mail {
namespace {

bool HoldsSecret(const Secrets& secrets, const MailError& error) {
    // A text counts as holding a secret when hiding changes it, so an error that Hide leaves alone
    // keeps its own type and data.
    return secrets.Hide(error.what()) != error.what() ||
           secrets.Hide(error.serverReply()) != error.serverReply();
}

}  // namespace

void RethrowHidden(const Secrets& secrets) {
    try {
        throw;
    } catch (const TokenRefused& error) {
        if (!HoldsSecret(secrets, error)) {
            throw;
        }
        throw TokenRefused(secrets.Hide(error.what()), secrets.Hide(error.serverReply()));
    } catch (const MessageRefused& error) {
        if (!HoldsSecret(secrets, error)) {
            throw;
        }
        throw MessageRefused(error.code(), secrets.Hide(error.what()),
                             secrets.Hide(error.serverReply()));
    } catch (const MailError& error) {
        if (!HoldsSecret(secrets, error)) {
            throw;
        }
        throw MailError(secrets.Hide(error.what()), secrets.Hide(error.serverReply()));
    }
}

void RethrowHiddenAfter(const Secrets& secrets, std::string_view ours) {
    try {
        throw;
    } catch (const MailError& error) {
        std::string text = error.what();
        // `ours` is cut off before Hide and put back afterwards, so a password equal to one of its
        // words ("PASS") leaves that prefix readable. A text that does not start with `ours` is
        // hidden whole and still gets `ours` in front.
        if (text.starts_with(ours)) {
            text.erase(0, ours.size());
        }
        throw MailError(std::string(ours) + secrets.Hide(text), secrets.Hide(error.serverReply()));
    }
}

}  // namespace mail
