#pragma once

#include <QString>

#include "core/watch/CheckReport.h"

// The question about a server certificate that could not be verified: the
// server, why, the certificate's names, dates and fingerprint.
[[nodiscard]] QString QuestionText(const core::CertificateQuestion& question);
