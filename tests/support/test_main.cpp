// Test entry: every test runs with a Qt application (offscreen) so event loops, timers,
// sockets and coroutines work as in the program.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
