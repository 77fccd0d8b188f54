#include "platform/linux/gio/GioAppDirectory.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <set>

#include "platform/linux/gio/ChildSignals.h"
#include "platform/linux/qt/IconImage.h"
#include "platform/linux/xdg/IconLookup.h"

namespace mirl::platform {

namespace {

constexpr std::string_view entrySuffix = ".desktop";
constexpr const char* folderType = "inode/directory";

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

struct FreeString {
    void operator()(gchar* text) const { g_free(text); }
};
using OwnedString = std::unique_ptr<gchar, FreeString>;

std::string validText(const char* text) {
    if (!text) return {};
    OwnedString valid(g_utf8_make_valid(text, -1));
    return valid.get();
}

std::optional<DesktopApp> describe(GAppInfo* info) {
    if (!info || !G_IS_DESKTOP_APP_INFO(info)) return std::nullopt;
    auto* entry = G_DESKTOP_APP_INFO(info);
    const char* id = g_app_info_get_id(info);
    const char* file = g_desktop_app_info_get_filename(entry);
    if (!id || !file) return std::nullopt;
    DesktopApp app;
    app.id = validText(id);
    if (app.id.ends_with(entrySuffix)) app.id.resize(app.id.size() - entrySuffix.size());
    app.name = validText(g_app_info_get_name(info));
    app.location = file;
    if (const char* categories = g_desktop_app_info_get_categories(entry)) {
        std::string_view rest = categories;
        while (!rest.empty()) {
            auto end = rest.find(';');
            auto category = rest.substr(0, end);
            if (!category.empty()) app.categories.push_back(validText(std::string(category).c_str()));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    app.isAgent = !g_app_info_should_show(info) || g_desktop_app_info_get_nodisplay(entry) ||
                  g_desktop_app_info_get_is_hidden(entry);
    app.runsInTerminal = g_desktop_app_info_get_boolean(entry, G_KEY_FILE_DESKTOP_KEY_TERMINAL);
    return app;
}

}  // namespace

std::vector<DesktopApp> GioAppDirectory::installed() {
    std::vector<DesktopApp> apps;
    std::set<std::string> seen;
    GList* all = g_app_info_get_all();
    // GIO lists each id once already, from the first data folder that has it; the set keeps that so.
    for (GList* item = all; item; item = item->next) {
        auto app = describe(G_APP_INFO(item->data));
        if (app && seen.insert(app->id).second) apps.push_back(std::move(*app));
    }
    g_list_free_full(all, g_object_unref);
    return apps;
}

std::optional<DesktopApp> GioAppDirectory::defaultFileManager() {
    Owned<GAppInfo> info(g_app_info_get_default_for_type(folderType, FALSE));
    return describe(info.get());
}

std::optional<DesktopApp> GioAppDirectory::find(const std::string& id) {
    Owned<GDesktopAppInfo> info(g_desktop_app_info_new((id + std::string(entrySuffix)).c_str()));
    return describe(G_APP_INFO(info.get()));
}

std::expected<void, std::string> GioAppDirectory::launch(const std::filesystem::path& location) {
    Owned<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(location.c_str()));
    if (!info) return std::unexpected("The app's desktop entry cannot be read.");
    Owned<GAppLaunchContext> context(g_app_launch_context_new());
    GError* error = nullptr;
    // GLib's spawn closes every descriptor above standard error in the child, and reaps it through
    // an intermediate process, so no zombie stays behind.
    gboolean started =
        g_desktop_app_info_launch_uris_as_manager(info.get(), nullptr, context.get(), G_SPAWN_SEARCH_PATH,
                                                  resetChildSignals, nullptr, nullptr, nullptr, &error);
    if (started) return {};
    std::string sentence = "The app could not be started";
    if (error) {
        sentence += ": " + validText(error->message);
        g_error_free(error);
    }
    if (!sentence.ends_with('.')) sentence += '.';
    return std::unexpected(sentence);
}

std::optional<std::vector<std::uint8_t>> GioAppDirectory::iconPNG(const std::filesystem::path& location,
                                                                  int side) {
    Owned<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(location.c_str()));
    if (!info) return std::nullopt;
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(info.get()));  // Owned by the entry.
    std::optional<std::filesystem::path> file;
    if (icon && G_IS_FILE_ICON(icon)) {
        OwnedString path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
        if (path) file = path.get();
    } else if (icon && G_IS_THEMED_ICON(icon)) {
        std::vector<std::string> names;
        for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name)
            names.emplace_back(*name);
        file = xdg::findIcon(names, side);
    }
    if (!file) return std::nullopt;
    return qt::iconPNG(*file, side);
}

}  // namespace mirl::platform
