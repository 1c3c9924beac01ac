#pragma once

// Qt's OAuth2 library puts what the token endpoint answered into its
// messages, its warnings too ("Received data is not a JSON object:
// {"access_token": ..."), and standard error ends up in the session's log or
// the journal. Once called (the application object does, as it is made),
// the library's categories are off, and whatever still comes through them
// (QT_LOGGING_RULES can turn them on again) is dropped before Qt's message
// handler writes it. Other messages go on to the handler as before.
void KeepLibrarySecretsOutOfLogs();
