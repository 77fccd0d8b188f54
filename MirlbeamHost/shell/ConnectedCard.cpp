#include "MirlbeamHost/shell/ConnectedCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "MirlbeamHost/shell/PanelTexts.h"
#include "MirlbeamHost/widgets/ElidedLabel.h"
#include "MirlbeamHost/widgets/Labels.h"
#include "MirlbeamHost/widgets/PanelStyle.h"

namespace mirl {
namespace {

constexpr double headerSpacing = 0.6;
constexpr double ringWidth = 2;
/// Names give way down to this width before the button does.
constexpr int narrowestName = 40;
constexpr int widestName = 312;

}  // namespace

/// The link's quality as a filled dot, or a ring while no device is connected.
class Dot final : public QWidget {
  public:
    explicit Dot(QWidget* parent) : QWidget(parent) {
        setFixedSize(ConnectedCard::dotSide, ConnectedCard::dotSide);
    }
    void setColour(std::optional<MirlTheme::Colour> colour) {
        colour_ = colour;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (colour_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(panel::themed(*colour_, palette()));
            painter.drawEllipse(QRectF(rect()));
            return;
        }
        double in = ringWidth / 2;
        painter.setPen(QPen(panel::themed(MirlTheme::secondary, palette()), ringWidth));
        painter.drawEllipse(QRectF(rect()).adjusted(in, in, -in, -in));
    }

  private:
    std::optional<MirlTheme::Colour> colour_;
};

namespace panel {

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* header = label(text.toUpper(), smallSize, QFont::DemiBold, MirlTheme::secondary, parent);
    QFont face = header->font();
    face.setLetterSpacing(QFont::AbsoluteSpacing, headerSpacing);
    header->setFont(face);
    header->setAccessibleName(text);
    markAsHeading(header);
    return header;
}

}  // namespace panel

ConnectedCard::ConnectedCard(PanelModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(panel::sectionHeader("Connected now", this));
    refresh();
}

void ConnectedCard::build(bool connected) {
    delete body_;
    body_ = new panel::RoundedBox(MirlTheme::primary, bodyOpacity, bodyRadius, this);
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(bodyPadding, bodyPadding, bodyPadding, bodyPadding);
    row->setSpacing(bodySpacing);
    dot_ = new Dot(body_);
    row->addWidget(dot_);
    device_ = nullptr;
    detail_ = nullptr;
    disconnect_ = nullptr;
    status_ = nullptr;
    if (connected) {
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        device_ = new ElidedLabel(narrowestName, widestName, body_);
        device_->setFont(panel::font(panel::bodySize, QFont::Medium));
        texts->addWidget(device_);
        detail_ = new ElidedLabel(0, widestName, body_);
        detail_->setFont(panel::font(panel::detailSize));
        detail_->setFixedDigits(true);  // The figures change every second.
        panel::tint(detail_, MirlTheme::secondary);
        texts->addWidget(detail_);
        row->addLayout(texts, 1);
        disconnect_ = new QPushButton(disconnectText, body_);
        disconnect_->setAccessibleName(disconnectText);
        disconnect_->setAutoDefault(false);
        QObject::connect(disconnect_, &QPushButton::clicked, this, [this] { model_.actions.disconnect(); });
        row->addWidget(disconnect_);
    } else {
        status_ = panel::label({}, panel::bodySize, QFont::Normal, MirlTheme::secondary, body_, true);
        row->addWidget(status_, 1);
    }
    layout()->addWidget(body_);
    // At once, not once the event loop comes round: the panel's new height counts it.
    body_->show();
    connected_ = connected;
}

void ConnectedCard::refresh() {
    const auto& activity = model_.activity();
    if (connected_ != activity.has_value()) build(activity.has_value());
    if (!activity) {
        dot_->setColour(std::nullopt);
        status_->setText(QString::fromStdString(model_.status()));
        status_->setAccessibleName(status_->text());
        return;
    }
    dot_->setColour(panel::qualityColour(*activity));
    device_->setText(QString::fromStdString(activity->device));
    device_->setAccessibleName(device_->text());
    std::vector<QString> lines;
    for (const auto& line : panel::activityLines(*activity)) lines.push_back(QString::fromStdString(line));
    detail_->setAccessibleName(lines.front());
    detail_->setCandidates(std::move(lines));
}

}  // namespace mirl
