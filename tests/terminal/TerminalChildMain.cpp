// The entry of test programs that open terminals: like the program itself, a copy started in the
// terminal-child mode becomes the shell; any other start runs the tests.

#include <gtest/gtest.h>

#include <string_view>

#include "MirlbeamHost/terminal/TerminalLaunch.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == mirl::terminalChildOption) mirl::terminalChildMain(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
