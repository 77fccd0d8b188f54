/*
 * Builds the two pages of setup steps and keeps their rows in step with the panel model. The
 * constructor makes the picker and a fixed set of rows for each page, then subscribes to the model
 * and starts the timer. From then on data flows one way: a tick refreshes the model, a model
 * change calls sync, and sync hands each row its newly computed step. A press goes the other way,
 * from the row through press to the model's actions or a settings page.
 */
#include "MirlbeamHost/shell/AwaySetupView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "MirlbeamHost/shell/AwayStepRow.h"
#include "MirlbeamHost/shell/FormParts.h"
#include "MirlbeamHost/viewer/ViewerLook.h"
#include "MirlbeamHost/widgets/Labels.h"
#include "MirlbeamHost/widgets/QrImage.h"
#include "MirlbeamHost/widgets/SegmentedPicker.h"

namespace mirl {
namespace {

/// The tunnel's app for phones and tablets: a setting of the build.
constexpr const char* phoneAppPage = MIRLBEAM_TUNNEL_PHONE_APP_PAGE;
constexpr int padding = 24;
constexpr int spacing = 18;
constexpr int headerSpacing = 4;
constexpr int phoneSpacing = 16;
// These fix how many rows are made, and sync takes one step for each row by index. The step lists
// must therefore be at least this long, and a step beyond the count would never be shown.
constexpr std::size_t reachCount = 4;
constexpr std::size_t keepCount = 5;
/// Where the phone step stands among the steps of reaching.
constexpr std::size_t phoneStep = 2;

}  // namespace

AwaySetupView::AwaySetupView(WindowServices services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    picker_ = new SegmentedPicker({"Reach This Mac", "Keep It Available"}, this);
    picker_->setAccessibleName("Away from Home");
    picker_->onChange = [this](int index) { setPart(index == 1 ? Part::keep : Part::reach); };
    column->addWidget(picker_);

    QWidget* code = nullptr;
    // When no image can be made the pointer stays null, and makePage then lays the phone step out
    // like the other rows.
    if (auto image = qrImage(phoneAppPage)) code = new QrPlate(*image, this);
    reachPage_ = makePage("Use Mirlbeam away from home",
                          "Tailscale is a separate app that privately links your own devices. Mirlbeam finds "
                          "this Mac through it by itself.",
                          reach_, reachCount, code);
    keepPage_ =
        makePage("Keep this Mac available",
                 "Mirlbeam needs the Mac to be on, awake and unlocked. These are checked as you change "
                 "them.",
                 keep_, keepCount, nullptr);
    column->addWidget(reachPage_);
    column->addWidget(keepPage_);
    column->addStretch();
    // Matches the initial value of part_, so that one page shows before the picker is first used.
    keepPage_->hide();

    form::followLook(this, s_.appearance);
    // Subscribing comes after both pages exist because sync writes to their rows. The observation
    // and the timer are the last members, so they are destroyed first, ahead of the row vectors.
    observation_ = s_.model.observe([this](PanelModel::Field) { sync(); });
    sync();
    timer_ = RepeatingTimer(s_.main, tickInterval, [this] { tick(); });
}

// Appends the new rows to the caller's vector in the order they are laid out, so a row's index
// there is also its step's index in sync.
QWidget* AwaySetupView::makePage(const QString& title, const QString& subtitle,
                                 std::vector<AwayStepRow*>& rows, std::size_t count, QWidget* picture) {
    auto* page = new QWidget(this);
    auto* steps = new QVBoxLayout(page);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(spacing);
    auto* header = new QVBoxLayout;
    header->setSpacing(headerSpacing);
    auto* titleLabel = plainLabel(title, page, {.pointDelta = look::title2});
    QFont heading = titleLabel->font();
    heading.setWeight(QFont::DemiBold);
    titleLabel->setFont(heading);
    titleLabel->setAccessibleName(title);
    header->addWidget(titleLabel);
    auto* subtitleLabel = plainLabel(subtitle, page, {.secondary = true});
    subtitleLabel->setAccessibleName(subtitle);
    header->addWidget(subtitleLabel);
    steps->addLayout(header);
    for (std::size_t i = 0; i < count; ++i) {
        auto* row = new AwayStepRow(s_.appearance, [this](const AwayStep& step) { press(step); }, page);
        rows.push_back(row);
        // Only the reach page passes a picture, so its third row (index 2) shares a line with the
        // code while the keep page's third row stands alone. The row takes the spare width.
        if (i == phoneStep && picture) {
            auto* phone = new QHBoxLayout;
            phone->setSpacing(phoneSpacing);
            phone->addWidget(row, 1, Qt::AlignTop);
            // The plate was created as a child of the whole view. As a child of the page it is
            // hidden and shown together with it.
            picture->setParent(page);
            phone->addWidget(picture, 0, Qt::AlignTop);
            steps->addLayout(phone);
        } else {
            steps->addWidget(row);
        }
    }
    return page;
}

void AwaySetupView::paintEvent(QPaintEvent*) {
    // The surface colour, where the step marks' grey discs stand out in either look.
    auto rgb = MirlTheme::surface.in(s_.appearance());
    QPainter(this).fillRect(rect(), QColor(rgb.r, rgb.g, rgb.b));
}

// Also called from outside the picker, so it writes the index back to keep the highlighted segment
// and the visible page in agreement.
void AwaySetupView::setPart(Part part) {
    part_ = part;
    picker_->setCurrent(part == Part::keep ? 1 : 0);
    reachPage_->setVisible(part == Part::reach);
    keepPage_->setVisible(part == Part::keep);
}

// The rows are not touched here; they follow through the observer when the model reports a change.
void AwaySetupView::tick() {
    s_.model.refreshAway();
    s_.model.refresh();
}

void AwaySetupView::press(const AwayStep& step) {
    using Button = AwayStep::Button;
    auto& actions = s_.model.actions;
    switch (step.button) {
        case Button::none:
            break;
        case Button::downloadTailscale:
        case Button::openTailscale:
            actions.openTailscale();
            break;
        case Button::lockScreenSettings:
            s_.openSettingsPage(platform::SettingsPage::lockScreen);
            break;
        case Button::openSettings:
            actions.showSettings();
            break;
        case Button::openAtLogin:
            actions.openAtLogin(true);
            s_.model.refresh();
            break;
        case Button::energySettings:
            // The handler chooses the remedy by the problem's id, so a step that carries no
            // problem has nothing to pass on and the press does nothing.
            if (step.problem) actions.fix(*step.problem);
            break;
    }
}

// Recomputes both lists, the hidden page's too, so switching pages needs no refresh. Running often
// costs little because a row ignores a step equal to the one it shows.
void AwaySetupView::sync() {
    auto reach = reachSteps(s_.model);
    auto keep = keepSteps(s_.model, s_.power.hasBattery());
    for (std::size_t i = 0; i < reach_.size(); ++i) reach_[i]->setStep(reach[i]);
    for (std::size_t i = 0; i < keep_.size(); ++i) keep_[i]->setStep(keep[i]);
}

}  // namespace mirl
