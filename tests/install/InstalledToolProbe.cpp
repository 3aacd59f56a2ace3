// Preloaded into the installed tool by the install test. Once the window lists the plugged
// key with its certificates (token service and PKCS#11 module found), it switches the language
// (which opens the PIN pad library), presses the repair button and closes the window. The
// launcher never runs: the exec of its child process records the arguments and ends the child
// with success.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kPollMs = 100;

// Appends a line to the file named by the environment variable.
void Report(const char* variable, const QByteArray& line) {
    QFile file(qEnvironmentVariable(variable));
    if (file.open(QIODevice::Append)) {
        file.write(line + '\n');
    }
}

QWidget* ToolWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->findChild<QPushButton*>(QStringLiteral("mBtnRepair")) != nullptr) {
            return widget;
        }
    }
    return nullptr;
}

// One poll: acts once the key and its certificates are listed.
bool DriveWindow() {
    QWidget* window = ToolWindow();
    if (window == nullptr || QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    auto* keys = window->findChild<QComboBox*>(QStringLiteral("cboxSelectedUkey"));
    auto* certs = window->findChild<QTableView*>(QStringLiteral("certTableView"));
    if (keys->count() == 0 || certs->model()->rowCount() == 0) {
        return false;
    }
    Report("UKEYTOOL_PROBE_REPORT",
           QByteArray("keys=") + QByteArray::number(keys->count()) +
               " certificates=" + QByteArray::number(certs->model()->rowCount()));
    // One of the two is not the current language.
    auto* language = window->findChild<QComboBox*>(QStringLiteral("cboxLanguage"));
    for (int index = 0; index < language->count(); ++index) {
        language->setCurrentIndex(index);
        emit language->activated(index);
    }
    window->findChild<QPushButton*>(QStringLiteral("mBtnRepair"))->click();
    window->close();
    return true;
}

void Start() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (DriveWindow()) {
            timer->stop();
        }
    });
    timer->start(kPollMs);
}

// Runs in the launcher's child process, which may share the parent's memory: only system
// calls, no allocation.
[[noreturn]] void RecordExec(char* const argv[]) {
    const char* path = getenv("UKEYTOOL_PROBE_EXEC");
    const int fd = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND, 0600) : -1;
    for (int i = 0; fd >= 0 && argv[i] != nullptr; ++i) {
        (void)!write(fd, argv[i], strlen(argv[i]));
        (void)!write(fd, "\n", 1);
    }
    _exit(0);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)

extern "C" int execv(const char*, char* const argv[]) {
    RecordExec(argv);
}

extern "C" int execve(const char*, char* const argv[], char* const[]) {
    RecordExec(argv);
}
