/*
 * Keeps the refresh token, the access token of the moment with its expiry, and the refusal that
 * last ended a renewal. AccessToken hands out the held token while it is fresh, otherwise renews
 * it through the caller's refresh function; a remembered refusal makes later calls throw at once
 * until Restore, Granted or Clear empties it.
 */
#include "core/secrets/TokenState.h"

namespace core {

void TokenState::Restore(const std::string& refreshToken) {
    // Clearing first drops the previous account's access token and refusal.
    Clear();
    refreshToken_ = refreshToken;
}

void TokenState::Granted(const TokenGrant& grant) {
    refusal_.clear();
    if (!grant.refreshToken.empty()) {
        refreshToken_ = grant.refreshToken;
    }
    accessToken_ = grant.accessToken;
    expires_ = grant.expires;
}

void TokenState::Clear() {
    refreshToken_.clear();
    accessToken_.clear();
    expires_.reset();
    refusal_.clear();
}

std::string TokenState::AccessToken(const Refresh& refresh, std::time_t now) {
    if (!refusal_.empty()) {
        throw SignInNeeded(refusal_);
    }
    if (refreshToken_.empty()) {
        throw SignInNeeded("OAuth2でサインインしていません");
    }
    // A token without a known lifetime is used until a server refuses it.
    const bool fresh =
        !accessToken_.empty() && (!expires_ || *expires_ - now > kRenewBeforeSeconds);
    if (fresh) {
        return accessToken_;
    }
    try {
        const TokenGrant grant = refresh(refreshToken_);
        accessToken_ = grant.accessToken;
        expires_ = grant.expires;
        // Providers that rotate refresh tokens send a new one each time.
        if (!grant.refreshToken.empty()) {
            refreshToken_ = grant.refreshToken;
        }
    } catch (const SignInNeeded& refused) {
        // Only SignInNeeded is remembered; any other failure passes through, and the next call
        // asks again.
        accessToken_.clear();
        refusal_ = refused.what();
        throw;
    }
    return accessToken_;
}

void TokenState::ForgetAccessToken() {
    accessToken_.clear();
    expires_.reset();
}

}  // namespace core
