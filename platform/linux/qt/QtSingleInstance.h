#pragma once
// One copy per user and display, through a local socket in the user's runtime folder whose name
// holds the user id and the display. A lock file beside it says which process is the one copy; the
// kernel lets go of it however that process ends, so a socket left by a killed copy is taken over.
// A second start connects, says "show", and ends.

#include <filesystem>
#include <memory>

#include "platform/SingleInstance.h"
#include "platform/linux/Posix.h"

class QLocalServer;

namespace mirl::platform {

class QtSingleInstance final : public SingleInstance {
  public:
    /// Finds the socket's place from the environment, once.
    QtSingleInstance();
    ~QtSingleInstance() override;
    QtSingleInstance(const QtSingleInstance&) = delete;
    QtSingleInstance& operator=(const QtSingleInstance&) = delete;

    bool claim(std::function<void()> onAnotherStart) override;
    void release() override;

    const std::filesystem::path& socketPath() const { return socketPath_; }

  private:
    bool listen();

    std::filesystem::path socketPath_;
    UniqueFd lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onAnotherStart_;
};

}  // namespace mirl::platform
