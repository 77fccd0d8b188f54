#pragma once
// The main thread's queue: Qt's event loop behind the same interface as every other queue.

#include <QObject>

#include "kit/base/Queue.h"

namespace mirl {

class MainQueue final : public Queue {
  public:
    /// Made on the main thread after the application object exists.
    MainQueue();

    void async(Task task) override;
    void after(Duration delay, Task task) override;
    /// From another thread, waits for the main thread; on the main thread, runs the task at once.
    void sync(Task task) override;
    bool isCurrent() const override;
    std::unique_ptr<ReadWatch> watchReadable(int fd, Task ready) override;
    const Clock& clock() const override { return SystemClock::shared(); }
    const std::string& name() const override { return name_; }

  private:
    /// Runs the posted tasks on the thread it belongs to.
    class Context final : public QObject {
      public:
        bool event(QEvent* event) override;
    };
    Context context_;
    std::string name_ = "main";
};

}  // namespace mirl
