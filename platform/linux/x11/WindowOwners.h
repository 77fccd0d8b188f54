#pragma once
// Which app a window belongs to: its desktop entry, found from the hints the window carries, in the
// order that finds the right entry most often: `_GTK_APPLICATION_ID` when an entry has that id (some
// apps carry an id that no entry has), an entry whose `StartupWMClass` is the window's class, an entry
// named after the lower-cased class or instance.
//
// One lookup serves one listing: it asks the app directory at most once for each id, and reads the
// whole directory at most once.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppDirectory.h"
#include "platform/linux/x11/ClientWindows.h"

namespace mirl::platform::x11 {

struct AppOfWindow {
    /// Empty when the window has neither a desktop entry nor a class.
    std::string appID;
    std::string appName;
    std::optional<DesktopApp> entry;
};

class OwnerLookup {
  public:
    explicit OwnerLookup(AppDirectory& apps) : apps_(apps) {}

    AppOfWindow appOf(const ClientFacts& window);

  private:
    const std::optional<DesktopApp>& find(const std::string& id);
    std::optional<DesktopApp> byWindowClass(const std::string& wmClass);

    AppDirectory& apps_;
    std::map<std::string, std::optional<DesktopApp>> found_;
    std::optional<std::vector<DesktopApp>> installed_;
};

}  // namespace mirl::platform::x11
