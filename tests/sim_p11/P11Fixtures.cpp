/*
 * Builds the state that the module tests start from, in three steps that each call the one below:
 * a store with one filled key and an initialised module, then an open session, then a user login.
 * The steps share the function list, slot and session handle as members, so each must run after
 * the one that sets what it uses. The search and attribute helpers work on that session and record
 * a test failure when a call goes wrong, yet still return a value. Result codes are turned into
 * names so that a failed comparison is readable.
 */
#include "tests/sim_p11/P11Fixtures.h"

#include <map>

namespace ukeysim::testing {

// The EXPECT_CKR and ASSERT_CKR macros compare these strings instead of the numbers, so different
// codes must never share a text. A code added to the tests reads best in failures when it is
// listed here too.
std::string rvName(CK_RV rv) {
    static const std::map<CK_RV, std::string> names = {
        {CKR_OK, "CKR_OK"},
        {CKR_NO_EVENT, "CKR_NO_EVENT"},
        {CKR_HOST_MEMORY, "CKR_HOST_MEMORY"},
        {CKR_SLOT_ID_INVALID, "CKR_SLOT_ID_INVALID"},
        {CKR_GENERAL_ERROR, "CKR_GENERAL_ERROR"},
        {CKR_FUNCTION_FAILED, "CKR_FUNCTION_FAILED"},
        {CKR_ARGUMENTS_BAD, "CKR_ARGUMENTS_BAD"},
        {CKR_ATTRIBUTE_READ_ONLY, "CKR_ATTRIBUTE_READ_ONLY"},
        {CKR_ATTRIBUTE_SENSITIVE, "CKR_ATTRIBUTE_SENSITIVE"},
        {CKR_ATTRIBUTE_TYPE_INVALID, "CKR_ATTRIBUTE_TYPE_INVALID"},
        {CKR_ATTRIBUTE_VALUE_INVALID, "CKR_ATTRIBUTE_VALUE_INVALID"},
        {CKR_DEVICE_REMOVED, "CKR_DEVICE_REMOVED"},
        {CKR_ENCRYPTED_DATA_LEN_RANGE, "CKR_ENCRYPTED_DATA_LEN_RANGE"},
        {CKR_FUNCTION_NOT_SUPPORTED, "CKR_FUNCTION_NOT_SUPPORTED"},
        {CKR_KEY_HANDLE_INVALID, "CKR_KEY_HANDLE_INVALID"},
        {CKR_KEY_TYPE_INCONSISTENT, "CKR_KEY_TYPE_INCONSISTENT"},
        {CKR_KEY_FUNCTION_NOT_PERMITTED, "CKR_KEY_FUNCTION_NOT_PERMITTED"},
        {CKR_MECHANISM_INVALID, "CKR_MECHANISM_INVALID"},
        {CKR_OBJECT_HANDLE_INVALID, "CKR_OBJECT_HANDLE_INVALID"},
        {CKR_OPERATION_ACTIVE, "CKR_OPERATION_ACTIVE"},
        {CKR_ACTION_PROHIBITED, "CKR_ACTION_PROHIBITED"},
        {CKR_FUNCTION_NOT_PARALLEL, "CKR_FUNCTION_NOT_PARALLEL"},
        {CKR_RANDOM_SEED_NOT_SUPPORTED, "CKR_RANDOM_SEED_NOT_SUPPORTED"},
        {CKR_SESSION_READ_ONLY_EXISTS, "CKR_SESSION_READ_ONLY_EXISTS"},
        {CKR_SESSION_READ_WRITE_SO_EXISTS, "CKR_SESSION_READ_WRITE_SO_EXISTS"},
        {CKR_USER_ANOTHER_ALREADY_LOGGED_IN, "CKR_USER_ANOTHER_ALREADY_LOGGED_IN"},
        {CKR_USER_PIN_NOT_INITIALIZED, "CKR_USER_PIN_NOT_INITIALIZED"},
        {CKR_OPERATION_NOT_INITIALIZED, "CKR_OPERATION_NOT_INITIALIZED"},
        {CKR_PIN_INCORRECT, "CKR_PIN_INCORRECT"},
        {CKR_PIN_LEN_RANGE, "CKR_PIN_LEN_RANGE"},
        {CKR_PIN_LOCKED, "CKR_PIN_LOCKED"},
        {CKR_SESSION_HANDLE_INVALID, "CKR_SESSION_HANDLE_INVALID"},
        {CKR_SESSION_PARALLEL_NOT_SUPPORTED, "CKR_SESSION_PARALLEL_NOT_SUPPORTED"},
        {CKR_SESSION_READ_ONLY, "CKR_SESSION_READ_ONLY"},
        {CKR_SIGNATURE_INVALID, "CKR_SIGNATURE_INVALID"},
        {CKR_SIGNATURE_LEN_RANGE, "CKR_SIGNATURE_LEN_RANGE"},
        {CKR_TEMPLATE_INCOMPLETE, "CKR_TEMPLATE_INCOMPLETE"},
        {CKR_USER_ALREADY_LOGGED_IN, "CKR_USER_ALREADY_LOGGED_IN"},
        {CKR_USER_NOT_LOGGED_IN, "CKR_USER_NOT_LOGGED_IN"},
        {CKR_USER_TYPE_INVALID, "CKR_USER_TYPE_INVALID"},
        {CKR_BUFFER_TOO_SMALL, "CKR_BUFFER_TOO_SMALL"},
        {CKR_CRYPTOKI_NOT_INITIALIZED, "CKR_CRYPTOKI_NOT_INITIALIZED"},
        {CKR_CRYPTOKI_ALREADY_INITIALIZED, "CKR_CRYPTOKI_ALREADY_INITIALIZED"},
    };
    const auto it = names.find(rv);
    return it != names.end() ? it->second : "CKR_0x" + std::to_string(rv);
}

// The key and its contents are written before C_Initialize, so they are there from the module's
// start and leave no slot event waiting for the tests.
void P11ModuleTest::SetUp() {
    m_slot = m_temp.createKey("k1");
    m_temp.addRsaContainer("k1", "c1", 1, true);
    m_temp.addRsaContainer("k1", "c1", 2, false);
    m_temp.addSm2Container("k1", "s1", 1);
    m_temp.addDataObject("k1", "shown", false);
    m_temp.addDataObject("k1", "hidden", true);
    ASSERT_CKR(CKR_OK, C_GetFunctionList(&m_f));
    ASSERT_CKR(CKR_OK, m_f->C_Initialize(nullptr));
}

void P11ModuleTest::TearDown() {
    // GoogleTest runs TearDown even when an assertion ended SetUp early, and m_f is still null if
    // the function list was not obtained. The result of C_Finalize is ignored because the module
    // may not be initialised at this point.
    if (m_f != nullptr) {
        m_f->C_Finalize(nullptr);
    }
}

void P11SessionTest::SetUp() {
    // The base step comes first because it sets m_f and m_slot, which opening the session needs.
    P11ModuleTest::SetUp();
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, kToolSessionFlags, nullptr, nullptr, &m_session));
}

// Runs a whole search and returns the matching handles, possibly none. The template comes by value
// because the module wants a non-const pointer to it.
std::vector<CK_OBJECT_HANDLE> P11SessionTest::find(std::vector<CK_ATTRIBUTE> templ) {
    // One C_FindObjects call fetches at most 100 handles, so a larger result would be cut off
    // here. The vector then shrinks to the number received.
    std::vector<CK_OBJECT_HANDLE> found(100);
    CK_ULONG got = 0;
    EXPECT_CKR(CKR_OK, m_f->C_FindObjectsInit(m_session, templ.data(), templ.size()));
    EXPECT_CKR(CKR_OK, m_f->C_FindObjects(m_session, found.data(), found.size(), &got));
    // The search has to be closed before the session can start another one.
    EXPECT_CKR(CKR_OK, m_f->C_FindObjectsFinal(m_session));
    found.resize(got);
    return found;
}

// The three attributes must all match, which singles out one object: the private key of spec 1,
// for example. With no match the test is marked as failed and the caller gets an invalid handle.
CK_OBJECT_HANDLE P11SessionTest::containerObject(CK_OBJECT_CLASS cls, CK_BYTE keySpec) {
    const std::string name = "c1";
    const auto found =
        find({attr(CKA_CLASS, cls), attr(0x80000003, keySpec), attrBytes(0x80000004, name)});
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? CK_INVALID_HANDLE : found.front();
}

// Reads the value in two calls: with a null pValue the module only fills in ulValueLen, and the
// second call copies that many bytes into the buffer sized from it.
Bytes P11SessionTest::attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
    CK_ATTRIBUTE entry{type, nullptr, 0};
    EXPECT_CKR(CKR_OK, m_f->C_GetAttributeValue(m_session, object, &entry, 1));
    Bytes bytes(entry.ulValueLen);
    entry.pValue = bytes.data();
    EXPECT_CKR(CKR_OK, m_f->C_GetAttributeValue(m_session, object, &entry, 1));
    return bytes;
}

void P11LoggedInTest::SetUp() {
    P11SessionTest::SetUp();
    // C_Login takes a non-const pointer, so the PIN is copied into a string of its own.
    std::string pin = TempStore::kPin;
    ASSERT_CKR(CKR_OK, m_f->C_Login(m_session, CKU_USER,
                                    reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size()));
}

}  // namespace ukeysim::testing
