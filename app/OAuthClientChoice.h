#pragma once

#include <QString>

#include <string>

#include "app/OAuthClient.h"
#include "core/settings/OAuthProviders.h"

// The OAuth2 client a sign-in and the token renewals use, as the settings
// page chooses it.
namespace oauth_choice {

// A known provider's endpoints and parameters, and its client id where the
// user gave none; a custom provider's client as the user gave it.
[[nodiscard]] OAuthClient EffectiveClient(OAuthClient client, AuthMethod method);
// The provider offers this account first.
[[nodiscard]] OAuthClient WithLoginHint(OAuthClient client, const QString& user);
// Why the token endpoint may not be sent the tokens, or empty.
[[nodiscard]] std::string TokenEndpointProblem(const OAuthClient& effective, AuthMethod method);
// The provider's name for the keyring: a known one by its name, a custom one
// by its token endpoint.
[[nodiscard]] std::string ProviderName(const OAuthClient& client, AuthMethod method);

}  // namespace oauth_choice
