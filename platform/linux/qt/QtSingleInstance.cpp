#include "platform/linux/qt/QtSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "kit/base/Log.h"
#include "platform/linux/xdg/XdgDirs.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

constexpr QByteArrayView showMessage = "show\n";
/// The running copy answers from its event loop, which is never busy for long.
constexpr std::chrono::milliseconds answerTimeout = 1s;
/// How long a second start waits for a first one that holds the lock but is not listening yet.
constexpr std::chrono::milliseconds startingTimeout = 3s;
constexpr std::chrono::milliseconds startingPoll = 50ms;
/// Nothing that a second start says is longer; more is not from one.
constexpr qint64 longestMessage = 64;

spdlog::logger& logger() {
    return log("instance");
}

std::filesystem::path socketFor(const std::filesystem::path& folder) {
    const char* display = std::getenv("DISPLAY");  // NOLINT(concurrency-mt-unsafe)
    std::string name = "mirlbeam-" + std::to_string(::getuid()) + "-" + (display ? display : "");
    for (char& c : name)
        if (c == '/') c = '_';
    return folder / name;
}

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

/// Tells a running copy that the program was started again; false when none answered.
bool tellRunningCopy(const std::filesystem::path& socket) {
    QLocalSocket connection;
    connection.connectToServer(qtPath(socket));
    if (!connection.waitForConnected(static_cast<int>(answerTimeout.count()))) return false;
    connection.write(showMessage.data(), showMessage.size());
    bool sent = connection.waitForBytesWritten(static_cast<int>(answerTimeout.count()));
    connection.disconnectFromServer();
    return sent;
}

}  // namespace

QtSingleInstance::QtSingleInstance()
    : socketPath_(socketFor(xdg::runtimeDir().value_or(QDir::tempPath().toStdString()))) {}

QtSingleInstance::~QtSingleInstance() = default;

bool QtSingleInstance::claim(std::function<void()> onAnotherStart) {
    if (tellRunningCopy(socketPath_)) {
        logger().info("another copy runs; it was told to show itself");
        return false;
    }
    auto lockPath = socketPath_.string() + ".lock";
    lock_.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock_) {
        logger().warn("cannot lock {}: {}; counting this copy as the only one", lockPath,
                      describeError(errno));
    } else if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        lock_.reset();
        // Another copy holds the lock: it is starting and will listen in a moment.
        for (auto waited = 0ms; waited < startingTimeout; waited += startingPoll) {
            if (tellRunningCopy(socketPath_)) {
                logger().info("another copy runs; it was told to show itself");
                return false;
            }
            std::this_thread::sleep_for(startingPoll);
        }
        logger().warn("another copy holds {} but does not answer", lockPath);
        return false;
    }
    onAnotherStart_ = std::move(onAnotherStart);
    if (!listen()) logger().warn("a second start will not find this copy");
    return true;
}

void QtSingleInstance::release() {
    if (server_) {
        server_->close();
        server_.reset();
        QLocalServer::removeServer(qtPath(socketPath_));
    }
    lock_.reset();
    onAnotherStart_ = nullptr;
}

bool QtSingleInstance::listen() {
    // Whatever socket is there was left by a copy that ended without removing it: this one holds the
    // lock, or nobody could.
    QLocalServer::removeServer(qtPath(socketPath_));
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(qtPath(socketPath_))) {
        logger().warn("cannot listen on {}: {}", socketPath_.string(), server_->errorString().toStdString());
        server_.reset();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* connection = server_->nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            QObject::connect(connection, &QLocalSocket::readyRead, connection, [this, connection] {
                while (connection->canReadLine()) {
                    if (connection->readLine().trimmed() == "show") onAnotherStart_();
                }
                if (connection->bytesAvailable() > longestMessage) connection->abort();
            });
        }
    });
    logger().info("listening for second starts on {}", socketPath_.string());
    return true;
}

}  // namespace mirl::platform
