// Which operation buttons a chosen key and a chosen certificate enable.
#include <QItemSelectionModel>
#include <QTabWidget>

#include "MainWindowFixture.h"

namespace {

// Checks which operation buttons the window enables for different key layouts. A case gives the
// certificates and spare key pairs to create and the button states to expect; openWithRuleKey
// builds that key and opens the window on it. One parameterized test then selects and clears a
// certificate, the other switches tabs. KeyButtonsTest looks at buttons outside the table, using a
// plain key.
struct RuleCase {
    // Also used as the test name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* what;
    int certificates;
    int keyPairsWithoutCert;
    bool view;   // after choosing the first certificate
    bool del;    // likewise
    bool clear;  // after choosing the key
};

// GoogleTest finds this by the type's namespace and prints the case's name on a failure instead of
// its raw bytes.
void PrintTo(const RuleCase& rule, std::ostream* out) {
    *out << rule.what;
}

class ButtonRulesTest : public MainWindowFixture, public testing::WithParamInterface<RuleCase> {
protected:
    // The window over one plugged key laid out as the case says.
    void openWithRuleKey() {
        const RuleCase& rule = GetParam();
        createKey({.name = "alpha",
                   .certificates = rule.certificates,
                   .keyPairsWithoutCert = rule.keyPairsWithoutCert});
        plug("alpha");
        ASSERT_NO_FATAL_FAILURE(openWindow(1));
    }
};
class KeyButtonsTest : public MainWindowFixture {};

// In these rows deletion takes a second certificate (1 gives off, 2 gives on), while clearing
// takes a key pair without a certificate.
const RuleCase kRuleCases[] = {
    {"OneValidCertificate", 1, 0, true, false, false},
    {"TwoValidCertificates", 2, 0, true, true, false},
    {"CertificateAndKeyPairToClear", 1, 1, true, false, true},
    {"OnlyKeyPairToClear", 0, 1, false, false, true},
};

}  // namespace

TEST_P(ButtonRulesTest, ChosenKeyAndCertificateEnableTheirButtons) {
    const RuleCase& rule = GetParam();
    ASSERT_NO_FATAL_FAILURE(openWithRuleKey());
    EXPECT_EQ(button("mBtnClearKeyInfo")->isEnabled(), rule.clear);
    EXPECT_FALSE(button("mBtnViewCert")->isEnabled());
    EXPECT_FALSE(button("mBtnDeleteCert")->isEnabled());
    ASSERT_EQ(certTable()->model()->rowCount(), rule.certificates);

    // A key without certificates has no row to select, so the selection part is skipped.
    if (rule.certificates > 0) {
        certTable()->selectRow(0);
        EXPECT_EQ(button("mBtnViewCert")->isEnabled(), rule.view);
        EXPECT_EQ(button("mBtnDeleteCert")->isEnabled(), rule.del);
        EXPECT_NE(window->selectedCertItem(), nullptr);
        // Clearing the selection must undo what selecting did, for the buttons and for the
        // window's chosen item.
        certTable()->selectionModel()->clearSelection();
        EXPECT_FALSE(button("mBtnViewCert")->isEnabled());
        EXPECT_FALSE(button("mBtnDeleteCert")->isEnabled());
        EXPECT_EQ(window->selectedCertItem(), nullptr);
    }
    // Choosing the key again starts over with the certificate buttons off.
    certTable()->selectRow(0);
    // Index 0 is the key already shown, and choosing it must still reset the certificate buttons.
    choose(keyBox(), 0);
    EXPECT_FALSE(button("mBtnViewCert")->isEnabled());
    EXPECT_FALSE(button("mBtnDeleteCert")->isEnabled());
    EXPECT_EQ(button("mBtnClearKeyInfo")->isEnabled(), rule.clear);
}

TEST_P(ButtonRulesTest, CertificateTabEnablesClearingOnlyForAKeyThatNeedsIt) {
    const RuleCase& rule = GetParam();
    ASSERT_NO_FATAL_FAILURE(openWithRuleKey());
    auto* tabs = child<QTabWidget>("tabView");
    // Turned off by hand, so that an enabled button later can only come from the switch to the
    // certificate tab.
    button("mBtnClearKeyInfo")->setEnabled(false);

    tabs->setCurrentWidget(child<QWidget>("TABLE_ABOUT"));
    EXPECT_FALSE(button("mBtnClearKeyInfo")->isEnabled());
    tabs->setCurrentWidget(child<QWidget>("TABLE_CERT"));
    EXPECT_EQ(button("mBtnClearKeyInfo")->isEnabled(), rule.clear);
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonRulesTest, testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(KeyButtonsTest, WebLoginAndInitStayDisabledWithAKeyChosen) {
    createKey({.name = "alpha", .certificates = 1});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    EXPECT_FALSE(button("mBtnWebLogin")->isEnabled());
    // This key's PIN is not blocked, so there is nothing to unblock.
    EXPECT_FALSE(button("mBtnInit")->isEnabled());
    EXPECT_TRUE(button("mBtnChangeLabel")->isEnabled());
}
