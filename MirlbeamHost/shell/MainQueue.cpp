#include "MirlbeamHost/shell/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace mirl {

MainQueue::MainQueue() = default;

void MainQueue::async(Task task) {
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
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
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::BlockingQueuedConnection);
}

bool MainQueue::isCurrent() const {
    return QThread::currentThread() == context_.thread();
}

}  // namespace mirl
