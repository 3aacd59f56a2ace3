#include "app/AppDelegate.h"

#include <QApplication>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QTabWidget>

#include "app/InstanceBeacon.h"
#include "app/MainMenu.h"
#include "app/PngImageStyle.h"
#include "app/PngResource.h"
#include "app/SingleInstance.h"
#include "contract/XOVLocalized.h"
#include "ui/common/PadMessage.h"
#include "ui/main/MivraToolsController.h"
#include "ui/tools/BundleResources.h"
#include "ui/tools/PrivilegedScript.h"
#include "wex/CTraceFileAndLineInfo.h"

namespace {

// Names the desktop entry and the icon, so the desktop matches windows to the entry.
const QString kApplicationId = QStringLiteral("org.ukeytool.UKeyTool");

// The desktop entry's icon, pre-rendered: neither the icon theme nor the SVG engine is
// loaded at start for it, nor any image plugin.
// Images rather than pixmaps, so that the pool can decode them.
QList<QImage> windowIconImages() {
    QList<QImage> images;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        images.append(PngResource::read(QStringLiteral(":/icons/%1.png").arg(size)));
    }
    return images;
}

}  // namespace

AppDelegate::AppDelegate(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {
    PngImageStyle::install();
    // Decoded on the pool while the window is built; the icon reaches the window when ready,
    // shown or not.
    m_startWork.async([this] {
        QMetaObject::invokeMethod(
            this,
            [images = windowIconImages()] {
                QApplication::setWindowIcon(PngResource::iconOf(images));
            },
            Qt::QueuedConnection);
    });
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setDesktopFileName(kApplicationId);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setStartNote(const char* key, const QString& argument) {
    m_startNoteKey = key;
    m_startNoteArgument = argument;
}

void AppDelegate::applicationDidFinishLaunching() {
    m_mivraToolsController = std::make_unique<MivraToolsController>(m_settings.launcherPath);
    if (m_startNoteKey != nullptr) {
        m_mivraToolsController->setStartNote(m_startNoteKey, m_startNoteArgument);
    }
    ShowMenu();
    m_mivraToolsController->showWindow();
    m_beacon = std::make_unique<InstanceBeacon>(m_mivraToolsController.get());
}

void AppDelegate::ShowMenu() {
    auto* menu = new MainMenu();
    connect(menu->quitItem(), &QAction::triggered, this, &AppDelegate::menuRestartMonitor);
    connect(menu->aboutItem(), &QAction::triggered, this, &AppDelegate::showAbout);
    connect(menu->exitItem(), &QAction::triggered, m_mivraToolsController.get(), &QWidget::close);
    // The window takes ownership of its menu bar.
    m_mivraToolsController->setMenuBar(menu);
}

void AppDelegate::showAbout() {
    // The tab pages carry the identifiers of the window's interface description.
    auto* tabs = m_mivraToolsController->findChild<QTabWidget*>(QStringLiteral("tabView"));
    auto* about = m_mivraToolsController->findChild<QWidget*>(QStringLiteral("TABLE_ABOUT"));
    if (tabs != nullptr && about != nullptr) {
        tabs->setCurrentWidget(about);
    }
}

void AppDelegate::applicationWillTerminate() {
    WEX_TRACE(&g_MivraToolTrace, 5, "\n\n+++++++++++++applicationWillTerminate\n\n");
    const QByteArray lockPath = m_settings.lockPath.toLocal8Bit();
    app::ReleaseLockFile(lockPath.constData());
    if (m_restartRequested) {
        // The lock is free again, so the new instance can take it.
        QProcess::startDetached(m_settings.relaunchProgram, {});
    }
}

void AppDelegate::menuRestartMonitor() {
    const QString script =
        BundleResources::pathForResource(QStringLiteral("Restart"), QStringLiteral("sh"));
    const PrivilegedScript::Result result = PrivilegedScript(m_settings.launcherPath).Run(script);
    if (result.outcome != PrivilegedScript::Outcome::Success) {
        ShowRestartFailure();
        return;
    }
    m_restartRequested = true;
    QCoreApplication::quit();
}

void AppDelegate::ShowRestartFailure() const {
    // In the window's language, as every other message of the window.
    PadMessage(m_mivraToolsController->lang(), XOV_KEY("STR_ID_REPAIE_COMM"))
        .show(XOV_KEY("STR_ID_REPAIE_COMM"), XOV_KEY("STR_ID_FAIL"), PadMessage::Join::Blank);
}
