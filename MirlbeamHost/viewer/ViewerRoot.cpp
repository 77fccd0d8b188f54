/*
 * Shows one page at a time for the session's phase, with a tab toolbar above it while connected.
 * The session's observer calls `changed`, which counts phase changes and queues a single `update`
 * on the main queue; `update` compares that count with the one last shown and, if they differ,
 * replaces the page with what `makePage` builds. The window title is also set directly from
 * `changed`, so a new host name appears without rebuilding the page. The session must outlive this
 * widget, which unregisters its observer when destroyed.
 */
#include "MirlbeamHost/viewer/ViewerRoot.h"

#include <QFrame>
#include <QProgressBar>
#include <QVBoxLayout>

#include "MirlbeamHost/viewer/MacsList.h"
#include "MirlbeamHost/viewer/PairMacView.h"
#include "MirlbeamHost/viewer/RemoteMirlView.h"
#include "MirlbeamHost/viewer/StreamingPage.h"
#include "MirlbeamHost/viewer/TabsToolbar.h"
#include "MirlbeamHost/viewer/WindowChooser.h"
#include "MirlbeamHost/widgets/Labels.h"

namespace mirl {
namespace {

constexpr int connectingSpacing = 12;
constexpr int progressWidth = 180;

// The stretches above and below the bar and label keep them in the middle of the page's height.
QWidget* connectingPage(const Text& name, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(connectingSpacing);
    column->addStretch();
    auto* progress = new QProgressBar(page);
    progress->setRange(0, 0);  // No end is known.
    progress->setTextVisible(false);
    progress->setFixedWidth(progressWidth);
    progress->setAccessibleName("Connecting");
    column->addWidget(progress, 0, Qt::AlignHCenter);
    const QString text = "Connecting to " + QString::fromStdString(name.str()) + "…";
    auto* label = plainLabel(text, page, {.secondary = true, .alignment = Qt::AlignCenter});
    label->setAccessibleName(text);
    column->addWidget(label);
    column->addStretch();
    return page;
}

/// Qt reads "[*]" in a title as the place of its modified mark; a host's name is shown as it is.
QString literalTitle(const std::string& text) {
    // Qt shows a doubled mark as one literal "[*]", so a host called "a[*]b" becomes "a[*][*]b"
    // here and reads "a[*]b" in the title bar.
    return QString::fromStdString(text).replace("[*]", "[*][*]");
}

}  // namespace

ViewerRoot::ViewerRoot(Session& session, Queue& main, platform::KeyNames& keyNames,
                       std::optional<std::string> ownHostID, QWidget* parent)
    : QWidget(parent), session_(session), main_(main), keyNames_(keyNames), ownHostID_(std::move(ownHostID)) {
    setMinimumSize(minimumWidth, minimumHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbarSlot_ = new QWidget(this);
    auto* bar = new QVBoxLayout(toolbarSlot_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    auto* line = new QFrame(toolbarSlot_);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    bar->addWidget(line);
    // The slot grows no taller than its contents ask for, which leaves the remaining height to the
    // page.
    toolbarSlot_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    toolbarSlot_->hide();
    column->addWidget(toolbarSlot_);

    observer_ = session.observe([this](Session::Property property) { changed(property); });
    // Builds the first page at once; the observer reports later changes.
    update();
}

ViewerRoot::~ViewerRoot() {
    // The observer captures `this`, so it must be gone before the object is.
    session_.unobserve(observer_);
}

void ViewerRoot::setPaintFence(platform::PaintFence* fence) {
    // Kept for streaming pages made later; one already on screen gets the fence right away.
    paintFence_ = fence;
    if (auto* streaming = dynamic_cast<StreamingPage*>(page_.data())) streaming->view()->setPaintFence(fence);
}

QString ViewerRoot::titleFor(const SessionModel& model) {
    return model.phase.isConnected() ? literalTitle(model.hostName.str()) : QString(defaultTitle);
}

void ViewerRoot::changed(Session::Property property) {
    if (property == Session::Property::phase) {
        // Counting changes, rather than comparing phases, gives a new page even when the same kind
        // of phase comes again with another host.
        ++phaseTurn_;
        scheduleUpdate();
    }
    if (property == Session::Property::phase || property == Session::Property::hostName)
        window()->setWindowTitle(titleFor(session_.model()));
}

// Several changes before the queue runs lead to one rebuild: with turn 4 shown, two changes make
// it 6, and the one `update` goes straight to 6. Waiting also avoids deleting a page inside its
// own click handler.
void ViewerRoot::scheduleUpdate() {
    if (updateScheduled_) return;
    updateScheduled_ = true;
    main_.async(lifetime_([this] {
        // Cleared before `update`, so a phase change raised while a page is being built can
        // schedule another round.
        updateScheduled_ = false;
        update();
    }));
}

void ViewerRoot::update() {
    window()->setWindowTitle(titleFor(session_.model()));
    const bool connected = session_.model().phase.isConnected();
    if (connected && !toolbar_) {
        toolbar_ = new TabsToolbar(session_, toolbarSlot_);
        toolbar_->setMinimumWidth(0);
        // Position 0 puts the toolbar above the dividing line already in the slot.
        static_cast<QVBoxLayout*>(toolbarSlot_->layout())->insertWidget(0, toolbar_);
    } else if (!connected && toolbar_) {
        delete toolbar_.data();
    }
    toolbarSlot_->setVisible(connected);

    // Without a page the turns don't matter, which is how the first call gets past this check.
    if (shownTurn_ == phaseTurn_ && page_) return;
    // Recorded before the page is built: a change during `makePage` then leaves the turns unequal,
    // and the next `update` rebuilds.
    shownTurn_ = phaseTurn_;
    // The old page goes before the new one is made, so the two don't work on the session side by
    // side.
    delete page_.data();
    page_ = makePage();
    page_->setMinimumSize(minimumWidth, minimumHeight);
    static_cast<QVBoxLayout*>(layout())->addWidget(page_, 1);
    page_->show();
    page_->setFocus();  // Pages that take keys say where, by their focus proxy.
}

// Must return a page, since `update` uses the result unchecked; a phase not matched above gets the
// list of hosts.
QWidget* ViewerRoot::makePage() {
    const auto& phase = session_.model().phase.value;
    if (const auto* connecting = std::get_if<Phase::Connecting>(&phase))
        return connectingPage(connecting->name, this);
    if (const auto* pairing = std::get_if<Phase::Pairing>(&phase))
        return new PairMacView(session_, pairing->target, this);
    if (std::holds_alternative<Phase::ChoosingWindow>(phase)) return new WindowChooser(session_, this);
    if (std::holds_alternative<Phase::Streaming>(phase)) {
        auto* page = new StreamingPage(session_, main_, keyNames_, this);
        page->view()->setPaintFence(paintFence_);
        return page;
    }
    return new MacsList(session_, ownHostID_, this);
}

}  // namespace mirl
