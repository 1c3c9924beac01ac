// Tests of the window's settings and data files: the real window on the
// offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("オルベリン"));
    return RUN_ALL_TESTS();
}
