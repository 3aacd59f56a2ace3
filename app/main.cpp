#include <QApplication>
#include <QTimer>

#include <openssl/crypto.h>

#include <cstdio>

#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "app/BrowserSetupModule.h"
#include "app/CommandLine.h"
#include "app/FontConfigPreload.h"
#include "app/InstanceBeacon.h"
#include "app/ModuleSetting.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "contract/XOVLocalized.h"
#include "token/CTokenServiceChoice.h"
#include "ui/tools/WebLoginCheck.h"

namespace {

constexpr int kExitRefusedModule = 1;

// The status line's note about a setting that was not taken.
ModuleSetting::Choice g_moduleChoice;

const char* StartNoteKey(ModuleSetting::Refusal refusal) {
    switch (refusal) {
        case ModuleSetting::Refusal::Value:
            return XOV_KEY("STR_ID_MODULE_SETTING_REFUSED");
        case ModuleSetting::Refusal::SettingFile:
            return XOV_KEY("STR_ID_SETTING_FILE_UNREAD");
        case ModuleSetting::Refusal::None:
            break;
    }
    return nullptr;
}

int RunApplication(int& argc, char** argv) {
    FontConfigPreload fonts;
    QApplication application(argc, argv);
    fonts.wait();
    const QuitSignals quitSignals;
    QApplication::setApplicationVersion(QString::fromLatin1(buildconfig::kVersion));
    // The browser set-up and its check run in a process of this program of their own.
    WebLoginCheck::setProgram(QCoreApplication::applicationFilePath());
    AppDelegate delegate({QString::fromLatin1(app::kLockFilePath),
                          QString::fromLocal8Bit(buildconfig::kPkexecPath),
                          QCoreApplication::applicationFilePath()});
    if (const char* note = StartNoteKey(g_moduleChoice.refusal)) {
        delegate.setStartNote(note,
                              QString::fromStdString(ModuleSetting::shown(g_moduleChoice.refused)));
    }
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    // Threads that read keys (the device watcher, the module's slot waiter) may still run as
    // the process ends: OpenSSL's own clean-up at exit would pull its state from under them.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    CommandLine commandLine(argc, argv);
    switch (commandLine.action()) {
        case CommandLine::Action::Help:
            std::fputs(CommandLine::helpText(program_invocation_short_name).c_str(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::fputs(CommandLine::versionText().c_str(), stdout);
            return 0;
        default:
            break;
    }
    for (const std::string& warning : commandLine.warnings()) {
        std::fprintf(stderr, "%s\n", warning.c_str());
    }
    g_moduleChoice = ModuleSetting::choose(commandLine.module());
    if (g_moduleChoice.refusal != ModuleSetting::Refusal::None) {
        std::fprintf(stderr, "%s\n", ModuleSetting::refusalText(g_moduleChoice).c_str());
        // The command line's user reads the reason at once; a stored setting is named on
        // the window's status line while the UKey is used.
        if (g_moduleChoice.fromCommandLine) {
            return kExitRefusedModule;
        }
    }
    ITokenService::Use(CTokenServiceChoice::Make(g_moduleChoice.module));
    if (commandLine.action() != CommandLine::Action::Run) {
        // No window, no display and no single-instance lock: the set-up only writes the
        // user's browser databases.
        return BrowserSetupModule::run(commandLine.action(), commandLine.json(), stdout);
    }
    QuitSignals::install();
    const int status = app::RunSingleInstance(app::kLockFilePath, commandLine.frameworkArgc(),
                                              commandLine.frameworkArgv(), RunApplication);
    if (status == app::kExitAlreadyRunning && app::RefusedByInstance()) {
        // The running window comes to the front; the status stays the same. A lock refused
        // for another reason has no instance behind it to knock at.
        InstanceBeacon::knock();
    }
    return status;
}
