#include "MirlbeamHost/viewer/ViewParts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <cmath>

namespace mirl {

QString oneLine(const Text& text) {
    QString out = QString::fromStdString(text.str());
    for (QChar& c : out)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return out;
}

QPixmap appIcon(const SessionModel& model, const std::optional<Text>& bundleID, int side,
                qreal devicePixelRatio) {
    if (!bundleID) return {};
    auto found = model.icons.find(bundleID->str());
    if (found == model.icons.end()) return {};
    const Bytes& png = found->second.png;
    QImage image = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
    if (image.isNull()) return {};
    auto pixels = static_cast<int>(std::lround(side * devicePixelRatio));
    QPixmap pixmap =
        QPixmap::fromImage(image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

namespace {

/// A task for after the current event, with the object whose life it depends on.
class DeferredTask final : public QEvent {
  public:
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    DeferredTask(QObject* owner, std::function<void()> task)
        : QEvent(type()), owner_(owner), task_(std::move(task)) {}
    void run() {
        if (owner_) task_();
    }

  private:
    QPointer<QObject> owner_;
    std::function<void()> task_;
};

/// Runs the deferred tasks posted to it, on the main thread.
class DeferredTasks final : public QObject {
  public:
    bool event(QEvent* event) override {
        if (event->type() != DeferredTask::type()) return QObject::event(event);
        static_cast<DeferredTask*>(event)->run();
        return true;
    }
};

}  // namespace

void afterThisEvent(QObject* owner, std::function<void()> task) {
    static auto* runner = new DeferredTasks;  // Lives as long as the program's event loop.
    // postEvent takes the event over and deletes it after delivery.
    QCoreApplication::postEvent(
        runner, new DeferredTask(owner, std::move(task)));  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
}

}  // namespace mirl
