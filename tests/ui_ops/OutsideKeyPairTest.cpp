// Clean Up on the maker's key also removes a key pair that a standard client made outside
// any container (what pkcs11-tool --keypairgen leaves), and keeps the containers.
#include <QTabWidget>

#include "KeyOperationFixture.h"
#include "token/CInsideP11Load.h"

namespace {

class OutsideKeyPairTest : public KeyOperationFixture {
protected:
    static constexpr CK_BYTE kId[] = {0x99};

    // An RSA pair with a CKA_ID and nothing else of a container, as a standard client makes.
    static void generateOutsidePair(uint32_t slot) {
        CK_FUNCTION_LIST_PTR p11 = s_p11Load.GetFunctionList();
        ASSERT_NE(p11, nullptr);
        CK_SESSION_HANDLE session = 0;
        ASSERT_EQ(
            p11->C_OpenSession(s_p11Load.ModuleSlot(slot), CKF_SERIAL_SESSION | CKF_RW_SESSION,
                               nullptr, nullptr, &session),
            CKR_OK);
        const CK_RV login = p11->C_Login(
            session, CKU_USER,
            reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(ukeysim::testing::TempStore::kPin)),
            6);
        ASSERT_TRUE(login == CKR_OK || login == CKR_USER_ALREADY_LOGGED_IN);
        CK_BBOOL yes = CK_TRUE;
        CK_ULONG bits = 1024;
        CK_BYTE id[] = {kId[0]};
        CK_ATTRIBUTE publicKey[] = {{CKA_TOKEN, &yes, sizeof yes},
                                    {CKA_ID, id, sizeof id},
                                    {CKA_MODULUS_BITS, &bits, sizeof bits}};
        CK_ATTRIBUTE privateKey[] = {{CKA_TOKEN, &yes, sizeof yes},
                                     {CKA_ID, id, sizeof id},
                                     {CKA_PRIVATE, &yes, sizeof yes}};
        CK_MECHANISM mechanism = {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
        CK_OBJECT_HANDLE handles[2] = {};
        EXPECT_EQ(p11->C_GenerateKeyPair(session, &mechanism, publicKey, 3, privateKey, 3,
                                         &handles[0], &handles[1]),
                  CKR_OK);
        (void)p11->C_CloseSession(session);
    }

    // Keys with that CKA_ID on the key, private ones included.
    size_t outsideKeys(const std::string& name) {
        size_t count = 0;
        for (const ukeysim::KeyObject& object : store.store().readKey(name).objects) {
            const ukeysim::Bytes* id = object.get(CKA_ID);
            count += id != nullptr && id->size() == 1 && (*id)[0] == kId[0];
        }
        return count;
    }
};

TEST_F(OutsideKeyPairTest, CleanUpRemovesThePairAndKeepsTheContainers) {
    const uint32_t slot = showKey({.name = "alpha", .certificates = 1});
    ASSERT_NO_FATAL_FAILURE(generateOutsidePair(slot));
    ASSERT_EQ(outsideKeys("alpha"), 2u);
    // The data-changed event of the store brings the pair to the window.
    WAIT_UNTIL(button("mBtnClearKeyInfo")->isEnabled());
    child<QTabWidget>("tabView")->setCurrentWidget(child<QWidget>("TABLE_CERT"));
    ModalDriver modals;
    modals.then(enterPin).then(press);
    clickThrough("mBtnClearKeyInfo", modals);
    EXPECT_EQ(modals.seen().last(),
              joined("STR_ID_C_DEL_CORKEY", "STR_ID_C_DEL_CORKEY", "STR_ID_SUCCESS", " "));
    EXPECT_EQ(outsideKeys("alpha"), 0u);
    // The reload that the deletion asked for shows the certificate again, and nothing to clear.
    WAIT_UNTIL(certTable()->model()->rowCount() == 1 && !button("mBtnClearKeyInfo")->isEnabled());
}

}  // namespace
