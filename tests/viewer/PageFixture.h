#pragma once
// The session over its fakes, connected to a paired host, with what the viewer's pages need besides:
// the host's windows and apps, and a way to let the pages' deferred clicks and deletions happen.

#include <QCoreApplication>
#include <QEvent>
#include <string>
#include <vector>

#include "tests/viewer/SessionFixture.h"

namespace mirl::test {

inline WindowInfo window(std::uint32_t id, const std::string& app, const std::string& title) {
    return {id, Text(app), Text("org." + app), Text(title), 100, 100};
}

class PageTest : public SessionTest {
  protected:
    void SetUp() override { pair("h1", "Studio", {"10.0.0.5"}); }
    void TearDown() override {
        settle();
        SessionTest::TearDown();
    }

    /// Connected to "Studio", which lists these windows and apps.
    void connectWith(std::vector<WindowInfo> windows, std::vector<AppInfo> apps = {}) {
        start();
        connectTo("h1");
        if (!apps.empty()) hostSays(msg::AppList{std::move(apps)});
        hostSays(msg::WindowList{std::move(windows)});
    }
    /// What the pages handed on after the current event, and what the session did with it.
    void settle() {
        QCoreApplication::processEvents();
        // Outside a running event loop, deferred deletions wait for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        run();
    }
    std::vector<std::uint8_t> sentTags() {
        std::vector<std::uint8_t> tags;
        for (const auto& m : sent()) tags.push_back(m.tag());
        return tags;
    }
    bool sentAny(std::uint8_t tag) {
        auto tags = sentTags();
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    }
};

}  // namespace mirl::test
