// GUI tests that drive the real main window on the offscreen platform.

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
