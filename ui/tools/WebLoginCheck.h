// What System Check tells of web login: whether each browser found (Chromium, each Firefox
// profile) can use the key, whether p11-kit lists the key's module, and whether the module
// can sign for TLS 1.3 (RSA-PSS or ECDSA on a present token); and the browser set-up run
// from the window and the repair.
//
// The browsers' databases are read, and the set-up writes them, in a process of the tool's
// own program (--check-browsers / --setup-browsers --json): opening an NSS database loads
// every module it lists, and NSS would initialise and at its end finalise the very module the
// window is using. The window waits for that process without blocking, and asks the module
// and p11-kit's files on the background queue.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "host/BrowserSetup.h"
#include "ui/common/BackgroundQueue.h"

class QProcess;

class WebLoginCheck : public QObject {
    Q_OBJECT

public:
    enum class Tls13 { Unknown, Ready, Missing, NoKey };
    struct Row {
        bool ok;
        QString name;
        QString status;
    };

    // The tool's program that runs the browser set-up; none: no browser is checked.
    static void setProgram(const QString& program);
    // Runs the set-up for this user and waits for it, at most timeoutMs (the repair).
    static std::vector<BrowserSetup::Result> runAndWait(BrowserSetup::Action action, int timeoutMs);

    explicit WebLoginCheck(QObject* parent = nullptr);
    ~WebLoginCheck() override;

    // Reads everything anew; changed() when the browsers' answer has come.
    void check();
    // Runs the set-up, then checks again; setUpFinished() with what it did.
    void setUp();
    bool isRunning() const;
    // The browsers have been checked.
    bool hasBrowsers() const { return m_checked; }
    // The module and p11-kit have been asked.
    bool hasModule() const { return m_tls13 != Tls13::Unknown; }
    // An installed browser can use the key.
    bool anyBrowserReady() const;

    std::vector<Row> rows(const QString& lang) const;
    // One line per database of a set-up's results, in the window's language.
    static QString setUpText(const std::vector<BrowserSetup::Result>& results, const QString& lang);
    // The same rows for the diagnostics report, in English.
    QString reportText() const;

signals:
    void changed();
    void setUpFinished(const std::vector<BrowserSetup::Result>& results);

private:
    static QStringList arguments(BrowserSetup::Action action);
    static std::vector<BrowserSetup::Result> parse(const QByteArray& output);
    static Tls13 tls13();
    static bool p11KitLists();
    static QString browserName(const BrowserDatabases::Database& database, const QString& lang);
    // Whether the browser of the result is shown: installed, or its database is there.
    static bool isShown(const BrowserSetup::Result& result);
    void start(BrowserSetup::Action action);
    void finished();
    void checkModule();

    QProcess* m_process = nullptr;
    BrowserSetup::Action m_running = BrowserSetup::Action::Check;
    std::vector<BrowserSetup::Result> m_browsers;
    bool m_checked = false;
    bool m_p11Kit = false;
    Tls13 m_tls13 = Tls13::Unknown;
    // Last member: goes first, waiting for a module question still under way.
    BackgroundQueue m_queue;
};
