// A small real Qt app for the input and accessibility tests: a window with a menu bar, a sidebar
// list, a one-line field and a text area, which a test drives through a FIFO and whose texts it reads
// back from a file.
//
//     form-app APP_ID COMMANDS
//
// APP_ID becomes the window's class and the app's desktop name, which is how the host knows the app.
// The View menu holds "Hide Sidebar" or "Show Sidebar" (one item whose title follows the sidebar) and
// the checkable "Show Tabs Vertically"; the Edit menu holds "Copy" with Ctrl+C. The sidebar, the
// field and the text area carry the identifiers "Sidebar", "Field" and "Notes".
//
// COMMANDS is a FIFO; each line is one command:
//     dump FILE      writes to FILE the field's text, a line feed, the text area's selected text (a
//                    break in it as a backslash and n), a line feed, its vertical scroll position, a line
//                    feed and its whole text; then FILE.done
//     fill N         fills the text area with N numbered lines of words
//     focus NAME     gives the keyboard focus to "field" or "notes"
//     bare           shows a second window, a bare widget titled "Bare" with one field "Bare field",
//                    and gives that field the keyboard focus
// The app prints "ready" once its window is shown, "sidebar shown" or "sidebar hidden" whenever the
// sidebar changes, "focus NAME" whenever the keyboard focus moves to a widget (its identifier),
// "dumped FILE" after a dump, and "press B X Y" and "release B X Y" for every mouse button (1 left,
// 3 right) at its place on the screen in pixels.

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <string>
#include <tuple>

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

/// Reports every mouse button of the app, wherever in it the button went.
class ButtonReports : public QObject {
  public:
    bool eventFilter(QObject* target, QEvent* event) override {
        bool press =
            event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        bool release = event->type() == QEvent::MouseButtonRelease;
        if ((press || release) && target->isWidgetType()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // An event that a widget passes on to its parents is the same event: report it once.
            auto key = std::tuple(event->type(), mouse->timestamp(), mouse->button());
            if (key == last_) return false;
            last_ = key;
            int button = mouse->button() == Qt::RightButton ? 3 : 1;
            auto at = mouse->globalPosition().toPoint();
            say(std::string(press ? "press " : "release ") + std::to_string(button) + " " +
                std::to_string(at.x()) + " " + std::to_string(at.y()));
        }
        return false;
    }

  private:
    std::tuple<QEvent::Type, quint64, Qt::MouseButton> last_{};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: form-app APP_ID COMMANDS\n");
        return 2;
    }
    const QString appID = QString::fromLocal8Bit(argv[1]);
    const std::string commands = argv[2];
    QApplication::setDesktopFileName(appID);
    QApplication app(argc, argv);
    QApplication::setApplicationName(appID);

    QMainWindow window;
    window.setWindowTitle("Form");
    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    auto* sidebar = new QListWidget;
    sidebar->setObjectName("Sidebar");
    sidebar->setAccessibleName("Sidebar");
    sidebar->addItems({"Inbox", "Drafts", "Archive"});
    sidebar->setFixedWidth(160);
    auto* column = new QVBoxLayout;
    auto* field = new QLineEdit;
    field->setObjectName("Field");
    field->setAccessibleName("Field");
    auto* notes = new QPlainTextEdit;
    notes->setObjectName("Notes");
    notes->setAccessibleName("Notes");
    column->addWidget(field);
    column->addWidget(notes);
    row->addWidget(sidebar);
    row->addLayout(column);
    window.setCentralWidget(central);

    auto* fileMenu = window.menuBar()->addMenu("File");
    fileMenu->addAction("Close Window", &window, &QWidget::close);
    auto* editMenu = window.menuBar()->addMenu("Edit");
    auto* copy = editMenu->addAction("Copy");
    copy->setShortcut(QKeySequence::Copy);
    copy->setObjectName("copy");
    auto* viewMenu = window.menuBar()->addMenu("View");
    auto* toggle = viewMenu->addAction("Hide Sidebar");
    toggle->setObjectName("toggleSidebar");
    auto* vertical = viewMenu->addAction("Show Tabs Vertically");
    vertical->setCheckable(true);
    vertical->setChecked(true);
    QObject::connect(toggle, &QAction::triggered, [&] {
        bool show = sidebar->isHidden();
        sidebar->setVisible(show);
        toggle->setText(show ? "Hide Sidebar" : "Show Sidebar");
        say(show ? "sidebar shown" : "sidebar hidden");
    });

    // Opened read-write so that the FIFO never reports its end when a writer closes.
    int fifo = ::open(commands.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) {
        std::perror("form-app: commands");
        return 2;
    }
    // A window as many apps make one: a plain widget shown on its own, which describes itself as a
    // filler rather than as a window.
    QWidget bare;
    bare.setWindowTitle("Bare");
    auto* bareField = new QLineEdit(&bare);
    bareField->setObjectName("BareField");
    bareField->setAccessibleName("Bare field");
    (new QVBoxLayout(&bare))->addWidget(bareField);
    bare.resize(360, 200);

    std::string pending;
    QSocketNotifier notifier(fifo, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fifo, buffer, sizeof buffer)) > 0;)
            pending.append(buffer, std::size_t(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("dump ", 0) == 0) {
                std::string path = line.substr(5);
                QFile out(QString::fromStdString(path));
                if (out.open(QIODevice::WriteOnly)) {
                    // Qt writes a paragraph break inside a selection as U+2029; the dump keeps the
                    // selection on one line, with a backslash and n for each break.
                    QString selected = notes->textCursor().selectedText().replace(QChar(0x2029), "\\n");
                    out.write(field->text().toUtf8() + "\n" + selected.toUtf8() + "\n" +
                              QByteArray::number(notes->verticalScrollBar()->value()) + "\n" +
                              notes->toPlainText().toUtf8());
                    out.close();
                }
                QFile(QString::fromStdString(path + ".done")).open(QIODevice::WriteOnly);
                say("dumped " + path);
            } else if (line.rfind("fill ", 0) == 0) {
                QStringList lines;
                for (int i = 1, n = std::stoi(line.substr(5)); i <= n; ++i)
                    lines << QString("line %1 with some words to select").arg(i);
                notes->setPlainText(lines.join('\n'));
            } else if (line == "focus field") {
                window.activateWindow();
                field->setFocus();
            } else if (line == "focus notes") {
                window.activateWindow();
                notes->setFocus();
            } else if (line == "bare") {
                bare.show();
                bare.activateWindow();
                bareField->setFocus();
            }
        }
    });

    ButtonReports reports;
    app.installEventFilter(&reports);
    QObject::connect(&app, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        if (now) say("focus " + now->objectName().toStdString());
    });

    window.resize(720, 480);
    window.show();
    QTimer::singleShot(0, [] { say("ready"); });
    return QApplication::exec();
}
