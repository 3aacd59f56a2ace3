// The window on p11-kit's trust module, a token that is write-protected and needs no login:
// its certificates listed as a client reads them, and nothing offered that would write or
// ask for a PIN, each button with its reason. Through the strict wrapper.
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include "KeyOpsFixture.h"
#include "ToolRun.h"
#include "token/CStandardTokenService.h"

namespace {

class TrustWindowTest : public KeyOpsFixture {
protected:
    static void SetUpTestSuite() {
        setenv("UKEY_P11WRAP_MODULE", P11KIT_TRUST_MODULE_PATH, 1);
        ITokenService::Use(std::make_unique<CStandardTokenService>(P11WRAP_MODULE_PATH));
    }
    void TearDown() override {
        if (void* wrapper = dlopen(P11WRAP_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD)) {
            auto refusals =
                reinterpret_cast<unsigned long (*)()>(dlsym(wrapper, "UKeyP11Wrap_Refusals"));
            ASSERT_NE(refusals, nullptr);
            EXPECT_EQ(refusals(), 0u) << "the strict wrapper refused calls (see standard error)";
        }
    }
    // Certificates as pkcs11-tool lists them.
    static int clientCertificates() {
        const ToolRun listed = ToolRun::run({"pkcs11-tool", "--module", P11KIT_TRUST_MODULE_PATH,
                                             "--list-objects", "--type", "cert"});
        int count = 0;
        for (size_t at = listed.output.find("Certificate Object"); at != std::string::npos;
             at = listed.output.find("Certificate Object", at + 1)) {
            ++count;
        }
        return count;
    }
    void expectDisabled(const char* name, const char* reasonKey) {
        EXPECT_FALSE(button(name)->isEnabled()) << name;
        EXPECT_EQ(button(name)->toolTip(), text(reasonKey)) << name;
    }
};

TEST_F(TrustWindowTest, CertificatesAreListedAndNothingWritesOrAsksForAPin) {
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    const int certificates = clientCertificates();
    ASSERT_GT(certificates, 0);
    WAIT_UNTIL(certTable()->model()->rowCount() == certificates);
    certTable()->selectRow(0);
    WAIT_UNTIL(button("mBtnViewCert")->isEnabled());
    expectDisabled("mBtnDeleteCert", "Unsupported_WriteProtected");
    expectDisabled("mBtnClearKeyInfo", "Unsupported_WriteProtected");
    for (const char* pinButton : {"mBtnVerifyPin", "mBtnChangePin", "mBtnInit"}) {
        expectDisabled(pinButton, "Unsupported_NoLogin");
    }
    EXPECT_EQ(button("mBtnChangePin")->text(), text("STR_ID_CHANGEPIN"));
    EXPECT_EQ(pinState(), text("PinState_NotNeeded"));
    // No PIN was ever set, yet no alert asks for one: the queued check has run by now.
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
