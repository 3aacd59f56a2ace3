/*
 * Makes test objects and signatures by calling the bound PKCS#11 function table directly,
 * bypassing the wrapper under test. The constructor fetches that table and opens a session, which
 * the other methods use and the destructor closes. Data objects and certificates go through
 * Create, while key pairs are generated on the token and their private handle is then passed to
 * Sign. A failing call is recorded as a test failure but does not stop the test, so a handle of 0
 * may come back.
 */
#include "tests/token_p11/RawSession.h"

#include <gtest/gtest.h>

#include "tests/token_p11/SoftHsmToken.h"

namespace {
CK_BBOOL g_true = CK_TRUE;
CK_BBOOL g_false = CK_FALSE;

// CK_ATTRIBUTE and C_Sign take non-const pointers even for input. The result is valid only while
// text lives unchanged, so do not pass a temporary whose pointer is used later.
void* Bytes(const std::string& text) {
    return const_cast<char*>(text.data());
}
}  // namespace

RawSession::RawSession(uint32_t slotID) : m_functions(SoftHsmToken::Functions()) {
    // PKCS#11 requires CKF_SERIAL_SESSION on every open.
    EXPECT_EQ(m_functions->C_OpenSession(slotID, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr,
                                         nullptr, &m_session),
              CKR_OK);
}

RawSession::~RawSession() {
    m_functions->C_CloseSession(m_session);
}

CK_OBJECT_HANDLE RawSession::Create(CK_ATTRIBUTE* templ, CK_ULONG count) {
    CK_OBJECT_HANDLE object = 0;
    EXPECT_EQ(m_functions->C_CreateObject(m_session, templ, count, &object), CKR_OK);
    return object;
}

CK_OBJECT_HANDLE RawSession::CreateData(const std::string& value) {
    CK_OBJECT_CLASS objectClass = CKO_DATA;
    CK_ATTRIBUTE templ[] = {
        {CKA_CLASS, &objectClass, sizeof(objectClass)},
        {CKA_TOKEN, &g_false, 1},
        {CKA_VALUE, Bytes(value), value.size()},
    };
    // The count must match the number of entries in templ.
    return Create(templ, 3);
}

CK_OBJECT_HANDLE RawSession::CreateCertificate(const std::string& der) {
    CK_OBJECT_CLASS objectClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    // The length is given because the second byte is zero; without it the string would end after
    // one byte.
    std::string subject("\x30\x00", 2);
    CK_ATTRIBUTE templ[] = {
        {CKA_CLASS, &objectClass, sizeof(objectClass)},
        {CKA_TOKEN, &g_false, 1},
        {CKA_CERTIFICATE_TYPE, &type, sizeof(type)},
        {CKA_SUBJECT, Bytes(subject), subject.size()},
        {CKA_VALUE, Bytes(der), der.size()},
    };
    return Create(templ, 5);
}

CK_OBJECT_HANDLE RawSession::GenerateRsaKeyPair(CK_OBJECT_HANDLE* privateKey) {
    CK_MECHANISM mechanism{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CK_ULONG bits = 1024;
    // Big-endian bytes: 1 * 65536 + 0 * 256 + 1 = 65537.
    CK_BYTE exponent[] = {1, 0, 1};
    CK_ATTRIBUTE pub[] = {
        {CKA_TOKEN, &g_false, 1},
        {CKA_VERIFY, &g_true, 1},
        {CKA_MODULUS_BITS, &bits, sizeof(bits)},
        {CKA_PUBLIC_EXPONENT, exponent, sizeof(exponent)},
    };
    CK_ATTRIBUTE pri[] = {
        {CKA_TOKEN, &g_false, 1},
        {CKA_SIGN, &g_true, 1},
    };
    CK_OBJECT_HANDLE publicKey = 0;
    EXPECT_EQ(m_functions->C_GenerateKeyPair(m_session, &mechanism, pub, 4, pri, 2, &publicKey,
                                             privateKey),
              CKR_OK);
    return publicKey;
}

std::string RawSession::Sign(CK_OBJECT_HANDLE privateKey, CK_MECHANISM_TYPE mechanismType,
                             const std::string& data) {
    CK_MECHANISM mechanism{mechanismType, nullptr, 0};
    EXPECT_EQ(m_functions->C_SignInit(m_session, &mechanism, privateKey), CKR_OK);
    std::string signature(512, '\0');
    // length goes in as the capacity and comes back as the signature size. The 1024-bit keys made
    // above give 128 bytes, so the resize cuts 512 down to 128.
    CK_ULONG length = signature.size();
    EXPECT_EQ(
        m_functions->C_Sign(m_session, reinterpret_cast<CK_BYTE_PTR>(Bytes(data)), data.size(),
                            reinterpret_cast<CK_BYTE_PTR>(signature.data()), &length),
        CKR_OK);
    signature.resize(length);
    return signature;
}
