// "No token found" on OpenSC's module says why there is no key: the PC/SC service is not
// running, no card reader is connected, or the reader holds no card.
#include <QLabel>

#include <memory>

#include "MainWindowFixture.h"
#include "OpenScThroughWrapper.h"
#include "VirtualCard.h"
#include "contract/XOVLocalized.h"

namespace {

enum class Service { Stopped, WithoutReader, WithEmptyReader };

// One row of the table below: name becomes the suffix of the test's name, and textKey is the
// localisation key of the expected status line.
struct NoTokenCase {
    const char* name;
    Service service;
    const char* textKey;
};

class OpenScNoTokenWindowTest : public MainWindowFixture,
                                public testing::WithParamInterface<NoTokenCase> {
protected:
    static void SetUpTestSuite() {
        VirtualCard::shared();  // points PC/SC's client at the fixture's socket
        OpenScThroughWrapper::use();
    }
    static void TearDownTestSuite() {
        VirtualCard::shared().stopService();
        EXPECT_EQ(OpenScThroughWrapper::refusals(), 0u)
            << "see the wrapper's lines on standard error";
    }

    // Stopping first gives each case the same start, whatever service the case before left
    // running. The window opens only in the test body, after the service is in its final state.
    void SetUp() override {
        VirtualCard& card = VirtualCard::shared();
        card.stopService();
        if (GetParam().service != Service::Stopped) {
            // WithoutReader passes false here and WithEmptyReader true; neither inserts a card.
            ASSERT_TRUE(card.startService(GetParam().service == Service::WithEmptyReader));
        }
    }
    QString statusLine() const {
        // A missing label reads as empty text, so null is never dereferenced.
        const auto* label = window->findChild<QLabel*>(QStringLiteral("lblKeyListFault"));
        return label != nullptr ? label->text() : QString();
    }
};

TEST_P(OpenScNoTokenWindowTest, TheStatusLineSaysWhyInEitherLanguage) {
    ASSERT_NO_FATAL_FAILURE(openWindow(0));
    WAIT_UNTIL(statusLine() == text(GetParam().textKey)) << statusLine().toStdString();
    const QString chinese = QStringLiteral("2052");
    auto* languages = child<QComboBox>("cboxLanguage");
    // The box is chosen by position, which relies on its entries having the order of
    // XOVLocalized::languages.
    choose(languages, static_cast<int>(
                          XOVLocalized::languages(QStringLiteral("LanguageId")).indexOf(chinese)));
    // Compared without a wait: the line must already be in the new language when the choice
    // returns.
    EXPECT_EQ(statusLine(),
              XOVLocalized::localizedStringForKey(QLatin1String(GetParam().textKey), chinese));
}

// The last argument names the cases, as in
// Reasons/OpenScNoTokenWindowTest.TheStatusLineSaysWhyInEitherLanguage/NoReader; GoogleTest needs
// these suffixes unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Reasons, OpenScNoTokenWindowTest,
    testing::Values(NoTokenCase{"NoService", Service::Stopped, "KeyList_NoToken_NoService"},
                    NoTokenCase{"NoReader", Service::WithoutReader, "KeyList_NoToken_NoReader"},
                    NoTokenCase{"EmptyReader", Service::WithEmptyReader,
                                "KeyList_NoToken_InsertCard"}),
    [](const testing::TestParamInfo<NoTokenCase>& info) { return std::string(info.param.name); });

}  // namespace
