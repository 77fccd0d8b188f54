#include "MirlbeamHost/shell/SettingsView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "MirlbeamHost/privacy/PrivacySettings.h"
#include "MirlbeamHost/shell/FormParts.h"
#include "MirlbeamHost/viewer/ViewerLook.h"
#include "MirlbeamHost/widgets/Labels.h"
#include "MirlbeamHost/widgets/Switch.h"
#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {
namespace {

constexpr const char* allowedSymbol = "check-circle-fill";
constexpr int allowedSpacing = 5;

QColor colour(const MirlTheme::Colour& c, MirlTheme::Appearance appearance) {
    auto rgb = c.in(appearance);
    return {rgb.r, rgb.g, rgb.b};
}

}  // namespace

SettingsView::SettingsView(WindowServices services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(form::margin, form::margin, form::margin, form::margin);
    form->setSpacing(form::sectionSpacing);

    auto* general = form::addSection(form, {}, this);
    login_ = addSwitch(general, "Open at Login", "Mirlbeam comes back by itself after a restart.");
    login_->onTurned([this](bool on) { changed([this, on] { s_.model.actions.openAtLogin(on); }); });
    terminal_ =
        addSwitch(general, "Allow Terminal", "Paired devices can run any command on this Mac as you.");
    terminal_->onTurned([this](bool on) { changed([this, on] { s_.model.actions.allowTerminal(on); }); });

    auto* privacy = form::addSection(form, "Privacy mode", this);
    privacy_ = addSwitch(privacy, "Let devices cover this Mac's screen",
                         "An iPhone or iPad can turn the screen black, so nobody here sees what it does.");
    privacy_->onTurned(
        [this](bool on) { changed([this, on] { s_.defaults.setBoolean(privacySettings::refuses, !on); }); });
    blocksInput_ =
        addSwitch(privacy, "Ignore this Mac's mouse and keyboard meanwhile",
                  "You can always take back control: hold Esc or the mouse button for 3 seconds. That "
                  "disconnects the device and locks the Mac.");
    blocksInputRow_ = blocksInput_->parentWidget();
    blocksInput_->onTurned([this](bool on) {
        changed([this, on] { s_.defaults.setBoolean(privacySettings::leavesInput, !on); });
    });

    auto* display = form::addSection(form, "Invisible display", this);
    auto* arrange = form::button("Arrange…", "Arrange Displays", nullptr);
    connect(arrange, &QPushButton::clicked, this,
            [this] { s_.openSettingsPage(platform::SettingsPage::displays); });
    display->addRow(new form::Row(
        "Mirlbeam adds an invisible display",
        "Windows you open on a device are shaped there, out of your way and sharp. It sits at a corner of "
        "your "
        "monitor, touching it at one point only. If it gets in the way of an iPad or MacBook beside your "
        "monitor, drag it to another corner in Arrange Displays: it stays where you put it.",
        arrange, display));

    auto* permissions = form::addSection(form, "Permissions", this);
    recording_ = addPermission(permissions, "Screen Recording", "Shows this Mac's windows.",
                               [this] { s_.model.actions.allowRecording(); });
    control_ = addPermission(permissions, "Accessibility", "Taps, types and shapes windows.",
                             [this] { s_.model.actions.allowControl(); });

    form::followLook(this, s_.appearance);
    observation_ = s_.model.observe([this](PanelModel::Field) { sync(); });
    sync();
}

Switch* SettingsView::addSwitch(form::Card* card, const QString& title, const QString& explanation) {
    auto* toggle = new Switch;
    toggle->setAccessibleName(title);
    toggle->setAccessibleDescription(explanation);
    card->addRow(new form::Row(title, explanation, toggle, card));
    return toggle;
}

SettingsView::Permission SettingsView::addPermission(form::Card* card, const QString& title,
                                                     const QString& explanation,
                                                     const std::function<void()>& action) {
    auto* status = new QWidget;
    auto* stack = new QHBoxLayout(status);
    stack->setContentsMargins(0, 0, 0, 0);
    Permission permission;
    permission.allowed = new QWidget(status);
    permission.allowed->setAccessibleName(title + " allowed");
    auto* allowed = new QHBoxLayout(permission.allowed);
    allowed->setContentsMargins(0, 0, 0, 0);
    allowed->setSpacing(allowedSpacing);
    auto* mark = new QLabel(permission.allowed);
    auto* word = plainLabel("Allowed", permission.allowed, {.wraps = false});
    allowed->addWidget(mark);
    allowed->addWidget(word);
    look::follow(permission.allowed, [this, mark, word] {
        QColor success = colour(MirlTheme::success, s_.appearance());
        mark->setPixmap(
            symbolPixmap(allowedSymbol, word->fontMetrics().height(), success, mark->devicePixelRatioF()));
        QPalette palette = word->palette();
        palette.setColor(QPalette::WindowText, success);
        word->setPalette(palette);
    });
    permission.allow = form::button("Allow…", "Allow " + title, status);
    connect(permission.allow, &QPushButton::clicked, this, action);
    stack->addWidget(permission.allowed);
    stack->addWidget(permission.allow);
    card->addRow(new form::Row(title, explanation, status, card));
    return permission;
}

void SettingsView::changed(const std::function<void()>& change) {
    change();
    s_.model.refresh();
    sync();
}

void SettingsView::sync() {
    if (QApplication::activeModalWidget()) return;
    const PanelModel& model = s_.model;
    login_->setChecked(model.opensAtLogin());
    terminal_->setChecked(model.allowsTerminal());
    privacy_->setChecked(model.allowsPrivacy());
    blocksInput_->setChecked(model.privacyBlocksInput());
    blocksInputRow_->setEnabled(model.allowsPrivacy());
    for (auto [permission, granted] :
         {std::pair(recording_, model.canRecord()), std::pair(control_, model.canControl())}) {
        // As tall with the mark as with the button, so that the row keeps its height when it changes.
        permission.allowed->setMinimumHeight(permission.allow->sizeHint().height());
        permission.allowed->setVisible(granted);
        permission.allow->setVisible(!granted);
    }
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_ = RepeatingTimer(s_.main, refreshInterval, [this] {
        s_.model.refresh();
        sync();
    });
}

void SettingsView::hideEvent(QHideEvent* event) {
    timer_.cancel();
    QWidget::hideEvent(event);
}

void SettingsView::changeEvent(QEvent* event) {
    // An alert that asked something has gone: show what came of it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) sync();
    QWidget::changeEvent(event);
}

}  // namespace mirl
