// A start of the program reduced to its single-instance claim, for the tests to run as a second
// process. Exits with 0 when it is the one copy and 1 when another copy was told; with "hold" it stays,
// as the one copy, until it is killed.

#include <QCoreApplication>
#include <string_view>

#include "platform/linux/qt/QtSingleInstance.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    mirl::platform::QtSingleInstance instance;
    if (!instance.claim([] {})) return 1;
    if (argc > 1 && std::string_view(argv[1]) == "hold") return QCoreApplication::exec();
    return 0;
}
