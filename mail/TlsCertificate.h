#pragma once

#include <openssl/types.h>

#include "mail/MailError.h"

namespace mail {

// What the user is shown of a server certificate: names, validity and
// SHA-256 fingerprint; all empty for no certificate.
[[nodiscard]] CertificateInfo DescribeCertificate(X509* cert);

}  // namespace mail
