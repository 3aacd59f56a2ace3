// Quick login: switches the chosen key's quick-login flag through the quick-login dialog and
// reports the outcome in a pad message; and opens the bank's site in the default browser
// for the first key of the list when that key's flag is set.
#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>

class KeyOperationContext;
class OpenWebWindowController;

class WebLoginOperation {
public:
    WebLoginOperation(KeyOperationContext& context, QString homePage);
    ~WebLoginOperation();

    void btnWebLogin();
    // Callable from any thread; the work runs on the main thread.
    void openWebUrlWithSafari();

    // The home page followed by the serial number's first two characters (up to a zero
    // byte), percent-encoded so that they stay data: the host and the path of the home page
    // never change. Empty when they would all the same lead elsewhere (a home page without
    // a path, or a last path segment "." or "..").
    static QUrl webLoginAddress(const QString& homePage, const uint8_t* serialNumber);

private:
    void openFirstKeysSite();

    KeyOperationContext& m_context;
    const QString m_homePage;
    // The dialog of a running operation; empty otherwise.
    std::unique_ptr<OpenWebWindowController> mOpenWebWindowController;
};
