#pragma once
// One row of the panel's lists: a full-width flat button 28 high with its title on the left and, on
// the right, an optional detail (a count, a summary) and an optional chevron that points right while
// its list is closed and down while it is open. It keeps no state; the panel makes it anew.
//
// Assistive tools see a button named by its title, described by its detail and, with a chevron,
// whether its list is open.
//
// Threads: the main thread, as every widget.

#include <functional>
#include <optional>

#include "MirlbeamHost/widgets/HoverButton.h"
#include "kit/base/MirlTheme.h"

class QLabel;

namespace mirl {

class PanelRow final : public HoverButton {
  public:
    static constexpr int rowHeight = 28;
    static constexpr int spacing = 6;
    static constexpr int chevronSide = 10;

    struct Content {
        QString title{};
        std::optional<QString> detail{};
        MirlTheme::Colour detailColor = MirlTheme::secondary;
        MirlTheme::Colour color = MirlTheme::primary;
        /// Nothing: no chevron.
        std::optional<bool> isOpen{};
    };

    PanelRow(Content content, std::function<void()> action, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    QLabel* titleLabel() const { return title_; }
    /// Nothing without a detail.
    QLabel* detailLabel() const { return detail_; }
    /// Nothing without a chevron.
    QLabel* chevron() const { return chevron_; }

  private:
    Content content_;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* chevron_ = nullptr;
};

}  // namespace mirl
