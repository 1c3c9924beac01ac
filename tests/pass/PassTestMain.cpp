// End-to-end tests of the check pass: the real window on the offscreen
// platform against the test run's Dovecot and SMTP catcher.

#include <gtest/gtest.h>

#include "platform/Fonts.h"
#include "platform/ReportingApplication.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ReportingApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("オルベリン"));
    fonts::InstallSubstitutions();
    return RUN_ALL_TESTS();
}
