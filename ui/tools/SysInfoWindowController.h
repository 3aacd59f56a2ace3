// The system check window: a two-column list of the operating system, the browser, the
// tool's version, the chosen key's remaining PIN tries, its serial number with the
// connection state and an overall result, then the web login rows (each browser, p11-kit,
// TLS 1.3 signing); with buttons that copy or save the diagnostics report and one that runs
// the browser set-up. It is shown without a modal session and follows "kSysInfoRefresh"
// until it closes.
#pragma once

#include <QIcon>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "ui/common/DialogController.h"

class QStandardItemModel;
class WebLoginCheck;

namespace Ui {
class SysInfoWindowController;
}

class SysInfoWindowController : public DialogController {
    Q_OBJECT

public:
    static inline const QString kSysInfoRefresh = QStringLiteral("kSysInfoRefresh");
    static inline const QString kSysInfoSerial = QStringLiteral("kSysInfoSerial");
    static inline const QString kSysInfoLang = QStringLiteral("kSysInfoLang");
    static inline const QString kSysInfoRemain = QStringLiteral("kSysInfoRemain");
    // Keys of a row, also the identifiers of the columns.
    static inline const QString kNameKey = QStringLiteral("System Check");
    static inline const QString kStatusKey = QStringLiteral("Status");

    using ReportFn = std::function<QString()>;

    // makeReport gives the diagnostics report when the user copies or saves it.
    SysInfoWindowController(QWidget* parentWindow, ReportFn makeReport);
    ~SysInfoWindowController() override;

    // The language, the serial number (a null text: no key) and the remaining tries.
    void initParam(const QString& lang, const QString& serialNumber, quint64 remainTimes);
    QString windowNibName() const override { return QStringLiteral("SysInfoWindowController"); }

    // The refresh notification: with user info a key's data, without it no key.
    void Refresh(const QVariantMap& userInfo);
    // Also stops following the refresh notification.
    void closeDialog() override;

    quint64 mRemainTimes() const { return m_remainTimes; }
    bool isConnected() const { return m_isConnected; }
    // Shown and not closed.
    bool isOpen();

    void copyReport();
    // Asks for a file, then saves the report there.
    void saveReport();
    // False when the file cannot be written.
    bool saveReportTo(const QString& path);
    // Runs the browser set-up, then shows what it changed and checks again.
    void setUpBrowsers();
    WebLoginCheck& webLogin() { return *m_webLogin; }

protected:
    void loadInterface(QDialog* window) override;
    void awakeFromNib() override;
    void applyLanguage() override;

private:
    void addRow(const char* nameKey, const QString& status, const QIcon& icon = QIcon());
    void addWebLoginRows();
    // The key of the overall result's text.
    const char* resultKey() const;
    QString browserText() const;
    QString report() const;
    void showSetUp(const QString& text);

    std::unique_ptr<Ui::SysInfoWindowController> m_ui;
    QStandardItemModel* arrayController = nullptr;
    const ReportFn m_makeReport;
    WebLoginCheck* m_webLogin;
    QString m_serialNumber;
    bool m_isConnected = false;
    quint64 m_remainTimes = 0;
};
