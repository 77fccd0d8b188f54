#include "MirlbeamHost/shell/MainQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <future>

namespace mirl {

MainQueue::MainQueue() = default;

namespace {

/// One task posted to the main thread; the event loop owns it and deletes it once delivered.
class TaskEvent final : public QEvent {
  public:
    static QEvent::Type type() {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    explicit TaskEvent(Task task) : QEvent(type()), task_(std::move(task)) {}
    void run() { task_(); }

  private:
    Task task_;
};

}  // namespace

bool MainQueue::Context::event(QEvent* event) {
    if (event->type() != TaskEvent::type()) return QObject::event(event);
    static_cast<TaskEvent*>(event)->run();
    return true;
}

void MainQueue::async(Task task) {
    // postEvent takes the event over and deletes it after delivery.
    QCoreApplication::postEvent(
        &context_, new TaskEvent(std::move(task)));  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
}

void MainQueue::after(Duration delay, Task task) {
    auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
    // The timer must be made on the main thread, so the request hops there first.
    async([this, milliseconds, task = std::move(task)]() mutable {
        QTimer::singleShot(milliseconds, &context_, std::move(task));
    });
}

void MainQueue::sync(Task task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    async([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

namespace {

class NotifierWatch final : public ReadWatch {
  public:
    NotifierWatch(int fd, Task ready) : notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [ready = std::move(ready)] { ready(); });
    }

  private:
    QSocketNotifier notifier_;
};

}  // namespace

std::unique_ptr<ReadWatch> MainQueue::watchReadable(int fd, Task ready) {
    return std::make_unique<NotifierWatch>(fd, std::move(ready));
}

bool MainQueue::isCurrent() const {
    return QThread::currentThread() == context_.thread();
}

}  // namespace mirl
