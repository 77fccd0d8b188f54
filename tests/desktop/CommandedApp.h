#pragma once
// A test app on a test desktop that reads commands, one a line, from a named pipe in the desktop's
// folder: started, its window waited for, told what to do, and asked to write out what it holds.
// What each app understands is the app's own; this is only the pipe and the window.
//
// Threads: the test's, like the desktop's.

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {

class CommandedApp {
  public:
    const ClientWindow& window() const { return window_; }
    Process& process() { return *process_; }
    const Process& process() const { return *process_; }
    /// Sends one command line.
    void command(const std::string& line);
    /// Its client area now.
    ClientWindow now();

  protected:
    /// Starts `argv` with the path of the pipe `pipeName`.commands after it, and waits for a window
    /// whose title holds `title`; throws, naming `what`, when none comes.
    CommandedApp(TestDesktop& desktop, const std::string& what, const std::string& pipeName, Argv argv,
                 const std::string& title, const Environment& extra = {});
    /// Asks for a "dump" into `file` and waits up to `timeout` for the app's "<file>.done"; whether it
    /// came.
    bool dump(const std::filesystem::path& file, Duration timeout);

    TestDesktop& desktop_;
    /// How many dumps were asked for, to name the next one.
    int dumps_ = 0;

  private:
    std::filesystem::path commands_;
    Process* process_ = nullptr;
    ClientWindow window_;
    std::ofstream out_;
};

}  // namespace mirl::desktop
