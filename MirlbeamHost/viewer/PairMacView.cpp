#include "MirlbeamHost/viewer/PairMacView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "MirlbeamHost/viewer/ViewerLook.h"
#include "MirlbeamHost/widgets/Labels.h"

namespace mirl {
namespace {

/// A numbered step: its symbol, then its sentence.
QWidget* step(std::string_view number, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = plainLabel(text, row);
    label->setAccessibleName(text);
    layout->addWidget(look::symbol(number, look::symbolSide(row, 0), row), 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

}  // namespace

PairMacView::PairMacView(Session& session, Target target, QWidget* parent)
    : QWidget(parent), session_(session), target_(std::move(target)) {
    const QString name = QString::fromStdString(target_.name.str());
    auto* outer = new QHBoxLayout(this);
    outer->addStretch();
    auto* content = new QWidget(this);
    content->setMaximumWidth(maxWidth);
    outer->addWidget(content, 1);
    outer->addStretch();

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);
    column->addStretch();
    auto* heading = plainLabel("Pair with " + name, content, {.pointDelta = look::title, .bold = true});
    heading->setAccessibleName(heading->text());
    column->addWidget(heading);
    column->addWidget(
        step("1-circle", "On " + name + ", click Mirlbeam in the menu bar and choose Pair an iPhone or iPad…",
             content));
    column->addWidget(step("2-circle", "Type or paste the code it shows below", content));

    code_ = new QLineEdit(content);
    code_->setPlaceholderText("XXXX-XXXX-XXXX-…");
    code_->setAccessibleName(code_->placeholderText());
    code_->setAccessibleDescription("The pairing code");
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(code_->font().pointSizeF());
    code_->setFont(mono);
    column->addWidget(code_);

    problemLine_ = plainLabel({}, content);
    look::tintText(problemLine_, look::problem);
    column->addWidget(problemLine_);

    auto* buttons = new QHBoxLayout;
    auto* cancelButton = look::button("Cancel", content);
    pair_ = look::button("Pair", content);
    look::makeProminent(pair_);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    buttons->addWidget(pair_);
    column->addLayout(buttons);
    column->addStretch();
    setFocusProxy(code_);

    auto updateButton = [this] { pair_->setEnabled(!code_->text().isEmpty()); };
    connect(code_, &QLineEdit::textChanged, this, updateButton);
    connect(code_, &QLineEdit::returnPressed, this, [this] { pair(); });
    connect(pair_, &QPushButton::clicked, this, [this] { pair(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    updateButton();
    showProblem();
    observer_ = session.observe([this](Session::Property property) {
        if (property == Session::Property::lastError) showProblem();
    });
}

PairMacView::~PairMacView() {
    session_.unobserve(observer_);
}

void PairMacView::pair() {
    auto secret = PairingSecret::fromCode(code_->text().toStdString());
    if (!secret) {
        problem_ = Text(notACode);
        showProblem();
        return;
    }
    problem_.reset();
    showProblem();
    session_.disconnect();
    session_.setLastError(std::nullopt);
    session_.connect(target_, *secret, true, {});
}

void PairMacView::cancel() {
    session_.saveTabs();
    session_.clearResume();
    session_.disconnect();
}

void PairMacView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PairMacView::showProblem() {
    // The page's own problem is about what was typed just now; else the session says why the host
    // refused the last code.
    const auto& text = problem_ ? problem_ : session_.model().lastError;
    problemLine_->setText(text ? QString::fromStdString(text->str()) : QString());
    problemLine_->setAccessibleName(problemLine_->text());
    problemLine_->setVisible(text.has_value());
}

}  // namespace mirl
