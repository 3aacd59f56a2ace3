// One certificate value on a key that is no certificate hides nothing else: the good ones
// are listed, the bad one shows as a row that says it cannot be read and can be deleted.
#include <QItemSelectionModel>

#include "MainWindowFixture.h"
#include "contract/Pkcs11.h"
#include "sim/store/KeyObject.h"
#include "tests/support/HostileCertificates.h"

namespace {

class HostileCertTest : public MainWindowFixture {
protected:
    // A key with two certificates, the first of which gets `der` as its value.
    void createKeyWithBadFirstCertificate(const std::string& name,
                                          const std::vector<std::uint8_t>& der) {
        createKey({.name = name, .certificates = 2});
        store.store().modifyKey(name, [&der](ukeysim::VirtualKey& key) {
            const std::vector<uint64_t> ids = key.findObjects(
                {{CKA_CLASS, ukeysim::KeyObject::ulongValue(CKO_CERTIFICATE)},
                 {ukeysim::KeyObject::kContainerName, ukeysim::KeyObject::textValue("cert-0")}});
            ASSERT_EQ(ids.size(), 1u);
            key.object(ids.front())->set(CKA_VALUE, ukeysim::Bytes(der.begin(), der.end()));
        });
    }
};

}  // namespace

TEST_F(HostileCertTest, BadCertificateValueIsARowOfItsOwnAndTheGoodOneIsListed) {
    ASSERT_NO_FATAL_FAILURE(openWindow(0));
    for (const hostile::CertValue& value : hostile::CertValues()) {
        SCOPED_TRACE(value.name);
        createKeyWithBadFirstCertificate("bad", value.der);
        plug("bad");
        WAIT_UNTIL(keyBox()->count() == 1);
        const QAbstractItemModel* cells = certTable()->model();
        ASSERT_EQ(cells->rowCount(), 2);
        EXPECT_EQ(cells->index(1, 0).data().toString(), QStringLiteral("Test"));
        // The row says what it is: that it cannot be read, or what did decode (a certificate
        // without a common name still has its dates).
        const QString badSubject = cells->index(0, 0).data().toString();
        const QString badEnd = cells->index(0, 3).data().toString();
        EXPECT_TRUE(badSubject == text("Certificate_Unreadable") || !badEnd.isEmpty())
            << badSubject.toStdString();
        // The bad row can be chosen and deleted like any other.
        certTable()->selectionModel()->select(
            cells->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_TRUE(button("mBtnDeleteCert")->isEnabled());
        pull("bad");
        WAIT_UNTIL(keyBox()->count() == 0);
        store.store().deleteKey("bad");
    }
}
