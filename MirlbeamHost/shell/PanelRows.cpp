#include "MirlbeamHost/shell/PanelRows.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "MirlbeamHost/shell/PanelTexts.h"
#include "MirlbeamHost/widgets/ElidedLabel.h"
#include "MirlbeamHost/widgets/PanelRow.h"
#include "MirlbeamHost/widgets/PanelStyle.h"
#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {
namespace {

/// Seconds from the Unix epoch to the stored files' epoch, 2001-01-01.
constexpr double referenceEpochSeconds = 978'307'200;
constexpr int narrowestName = 40;
constexpr int widestName = 240;

/// The locale's date with the month's short name and no weekday.
QString pairedDate(ReferenceTime time) {
    auto moment = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(time.seconds + referenceEpochSeconds));
    QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.replace("dddd", "").replace("MMMM", "MMM");
    while (!format.isEmpty() && !format.front().isLetter()) format.remove(0, 1);
    return locale.toString(moment.date(), format);
}

}  // namespace

PanelRows::PanelRows(PanelModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    build();
}

PanelRows::Shown PanelRows::now() const {
    return {model_.phones(), model_.problems(), model_.isChecked(), model_.isOnTailscale(),
            model_.showsViewer()};
}

void PanelRows::refresh() {
    if (shown_ != now()) build();
}

void PanelRows::rebuildSoon() {
    // Not while the row that asked is still in its click.
    QTimer::singleShot(0, this, [this] {
        panel::keepFocus(this, [this] { build(); });
        if (onToggle) onToggle();
    });
}

std::function<void()> PanelRows::closing(std::function<void()> action) {
    return [this, action = std::move(action)] {
        model_.actions.close();
        action();
    };
}

QWidget* PanelRows::phoneRow(const PairedPhone& phone) {
    auto* row = new QWidget(rows_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 3, 0, 3);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new ElidedLabel(narrowestName, widestName, row);
    name->setFont(panel::font(panel::bodySize));
    name->setText(QString::fromStdString(phone.name));
    texts->addWidget(name);
    texts->addWidget(panel::label("Paired " + pairedDate(phone.pairedAt), panel::smallSize, QFont::Normal,
                                  MirlTheme::secondary, row, false));
    line->addLayout(texts, 1);
    auto* forget = panel::button("Forget…", row);
    forget->setAccessibleDescription(QString::fromStdString(phone.name));
    QObject::connect(forget, &QPushButton::clicked, this,
                     closing([this, phone] { model_.actions.forget(phone); }));
    line->addWidget(forget);
    return row;
}

QWidget* PanelRows::problemRow(const AwayStatus::Problem& problem) {
    auto* row = new QWidget(rows_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 0, 4);
    line->setSpacing(8);
    line->setAlignment(Qt::AlignTop);
    line->addWidget(problem.blocksNow ? panel::symbol("exclamation-triangle-fill", MirlTheme::warning, row)
                                      : panel::symbol("info-circle", MirlTheme::secondary, row),
                    0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(panel::label(QString::fromStdString(problem.title), panel::bodySize, QFont::Medium,
                                  MirlTheme::primary, row, true));
    texts->addWidget(panel::label(QString::fromStdString(problem.advice), panel::detailSize, QFont::Normal,
                                  MirlTheme::secondary, row, true));
    if (auto title = panel::fixTitle(problem.id)) {
        auto* fix = panel::button(QString::fromStdString(*title), row);
        QObject::connect(fix, &QPushButton::clicked, this, [this, problem] { model_.actions.fix(problem); });
        texts->addSpacing(2);
        texts->addWidget(fix, 0, Qt::AlignLeft);
    }
    line->addLayout(texts, 1);
    return row;
}

void PanelRows::build() {
    shown_ = now();
    delete rows_;
    rows_ = new QWidget(this);
    auto* column = new QVBoxLayout(rows_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    auto add = [&](PanelRow::Content content, std::function<void()> action) {
        column->addWidget(new PanelRow(std::move(content), std::move(action), rows_));
    };
    if (model_.showsViewer())
        add({.title = "Open Another Mac…"}, closing([this] { model_.actions.openViewer(); }));
    add({.title = "Pair an iPhone or iPad…"}, closing([this] { model_.actions.pair(); }));
    const auto& phones = model_.phones();
    if (!phones.empty()) {
        add({.title = "Paired devices", .detail = QString::number(phones.size()), .isOpen = showsPhones_},
            [this] {
                showsPhones_ = !showsPhones_;
                rebuildSoon();
            });
        if (showsPhones_)
            for (const auto& phone : phones) column->addWidget(phoneRow(phone));
    }
    const auto& problems = model_.problems();
    PanelRow::Content check{
        .title = "Reachability check",
        .detail = QString::fromStdString(panel::reachabilitySummary(model_.isChecked(), problems)),
        .detailColor = panel::reachabilityColour(problems)};
    if (!problems.empty()) check.isOpen = showsProblems_;
    add(check, [this] {
        if (model_.problems().empty()) return;
        showsProblems_ = !showsProblems_;
        rebuildSoon();
    });
    if (showsProblems_)
        for (const auto& problem : problems) column->addWidget(problemRow(problem));
    add({.title = model_.isOnTailscale() ? "Away from Home…" : "Set Up Away from Home…"},
        closing([this] { model_.actions.setUpAway(); }));
    add({.title = "Settings…"}, closing([this] { model_.actions.showSettings(); }));
    layout()->addWidget(rows_);
    // At once, not once the event loop comes round: the panel's new height counts it.
    rows_->show();
}

}  // namespace mirl
