#include "MirlbeamHost/shell/PermissionWarnings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "MirlbeamHost/widgets/PanelStyle.h"

namespace mirl {

PermissionWarnings::PermissionWarnings(PanelModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    refresh();
}

void PermissionWarnings::refresh() {
    std::pair now{model_.canRecord(), model_.canControl()};
    if (shown_ == now) return;
    shown_ = now;
    for (auto* old : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete old;
    struct Warning {
        bool shown;
        const char* title;
        const char* detail;
        std::function<void()> PanelModel::Actions::* action;
    };
    for (const auto& warning :
         {Warning{!now.first, "Allow Screen Recording", "Mirlbeam can't show windows without it.",
                  &PanelModel::Actions::allowRecording},
          Warning{!now.second, "Allow Accessibility", "Taps and typing need it.",
                  &PanelModel::Actions::allowControl}}) {
        if (!warning.shown) continue;
        auto* box = new panel::RoundedBox(MirlTheme::warning, opacity, radius, this);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(padding, padding, padding, padding);
        line->setSpacing(spacing);
        line->addWidget(panel::symbol("exclamation-triangle-fill", MirlTheme::warning, box), 0,
                        Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(
            panel::label(warning.title, panel::bodySize, QFont::Medium, MirlTheme::primary, box, true));
        texts->addWidget(
            panel::label(warning.detail, panel::detailSize, QFont::Normal, MirlTheme::secondary, box, true));
        line->addLayout(texts, 1);
        auto* open = panel::button("Open…", box);
        open->setAccessibleDescription(warning.title);
        QObject::connect(open, &QPushButton::clicked, this, [this, action = warning.action] {
            model_.actions.close();
            (model_.actions.*action)();
        });
        line->addWidget(open);
        layout()->addWidget(box);
        box->show();
    }
    setVisible(!now.first || !now.second);
}

}  // namespace mirl
