// One PKCS#11 session on one slot, for one operation: created on the stack, bound with Init,
// a session opened with OpenSession (reading) or OpenWriteSession, closed when the object
// goes. The first reading session on a slot is kept open instead (CP11SlotSessions), so the
// module's login state lives as long as the process.
//
// The maker's module gets its own session flags (kSessionFlags) on every session; a standard
// module only the standard's: CKF_SERIAL_SESSION, with CKF_RW_SESSION where the work writes.
//
// Every operation returns 0 on success, CKR_GENERAL_ERROR (5) when no module is bound,
// CKR_DATA_INVALID (0x20) when not exactly one matching object was found (where stated),
// CKR_ARGUMENTS_BAD (7) for a missing argument, otherwise the module's CK_RV cut to 32 bits.
#pragma once

#include "contract/Pkcs11.h"

#include <cstdint>
#include <span>
#include <vector>

#include "contract/TokenService.h"
#include "token/tag_H_DATA.h"

class CP11ListWriter;
class CP11Template;

class CP11Inter {
public:
    // Vendor attributes of the objects on the key.
    static constexpr CK_ATTRIBUTE_TYPE CKA_MIVRA_VENDOR_BYTE = 0x80000002;
    static constexpr CK_ATTRIBUTE_TYPE CKA_MIVRA_KEY_SPEC = 0x80000003;
    static constexpr CK_ATTRIBUTE_TYPE CKA_MIVRA_CONTAINER_NAME = 0x80000004;
    static constexpr CK_ATTRIBUTE_TYPE CKA_MIVRA_VENDOR_NUMBER = 0x80000006;
    // CKF_RW_SESSION | CKF_SERIAL_SESSION and the module's own bits.
    static constexpr CK_FLAGS kSessionFlags = 0x80010006;
    // CKA_VALUE of the name marker data objects, with its NUL.
    static constexpr char kNameMarker[] = "mivra-names";
    // Search caps: listings, single objects, deletions.
    static constexpr CK_ULONG kListingCap = 100;
    static constexpr CK_ULONG kSingleCap = 2;
    static constexpr CK_ULONG kDeletionCap = 10;
    // Our answer for an object a module said it destroyed and still holds.
    static constexpr CK_RV kObjectKept = CKR_VENDOR_DEFINED | 0x4B455054;
    // Fixed areas values are read into.
    static constexpr CK_ULONG kEnumNameArea = 128;
    static constexpr size_t kEnumNameTable = 50;
    static constexpr CK_ULONG kPubKeyArea = 512;
    static constexpr CK_ULONG kCertArea = 2048;
    // A certificate name entry carries its length in one byte.
    static constexpr CK_ULONG kCertNameArea = 255;
    static constexpr CK_ULONG kSubjectArea = 512;
    static constexpr CK_ULONG kDataObjectArea = 1024;
    static constexpr uint32_t kSlotListCap = 64;
    static constexpr CK_ULONG kStandardObjectCap = 1000;
    // Longest CKA_ID and certificate read from a standard token.
    static constexpr CK_ULONG kStandardIdArea = 256;
    static constexpr CK_ULONG kStandardValueArea = 65536;
    // Algorithm codes of GetContainerState.
    static constexpr uint32_t kAlgorithmRSA = 1;
    static constexpr uint32_t kAlgorithmSM2 = 2;
    // An EC key on another curve (P-256, P-384), told apart by CKA_EC_PARAMS.
    static constexpr uint32_t kAlgorithmEC = 3;
    // Longest CKA_EC_PARAMS read: a named curve's OID is far shorter.
    static constexpr CK_ULONG kEcParamsArea = 128;

    // Slot id 0: unbound, no session. Otherwise copies the process-wide function list and,
    // when a module is bound already, opens a session on the slot (result ignored).
    explicit CP11Inter(uint32_t slotID);
    ~CP11Inter();
    CP11Inter(const CP11Inter&) = delete;
    CP11Inter& operator=(const CP11Inter&) = delete;

    // Binding and session.
    uint32_t Init(const char* modulePath);
    uint32_t OpenSession(uint32_t slotID);
    // A session for work that writes: deletions, PIN changes, the officer's work.
    uint32_t OpenWriteSession(uint32_t slotID);
    uint32_t Login(const tag_H_DATA* pin);
    uint32_t Logout();
    uint32_t SetPIN(const tag_H_DATA* oldPin, const tag_H_DATA* newPin);
    // The security officer's login (C_Login as CKU_SO) on a writing session; a user login of
    // this application is ended first, since the two exclude each other, and the slot's kept
    // reading session is closed, since no read-only session may be open for it.
    uint32_t LoginSO(const tag_H_DATA* soPin);
    // Sets the user PIN as the logged-in officer (C_InitPIN), which also unblocks it.
    uint32_t InitPIN(const tag_H_DATA* newPin);
    // 1 when the session is in a user state, 0 otherwise (also unbound or a failed query).
    uint32_t IsLogin();
    // Token information from the token service; does not touch the module.
    uint32_t GetDeviceInfo(uint32_t slotID, _S_DEV_CONFIG* info);

    // Objects on the key. List producers take the in/out length as the buffer's capacity:
    // a list that does not fit writes nothing past the buffer, sets the length the list needs
    // and returns CKR_BUFFER_TOO_SMALL; a null buffer only yields the length.
    uint32_t EnumNames(uint8_t* pbNames, uint32_t* pdwNamesLen);
    uint32_t GetContainerState(const tag_H_DATA* name, uint8_t keySpec, uint32_t* pdwVendorByte,
                               uint32_t* pdwAlgorithm, uint32_t* pdwVendorNumber,
                               tag_H_DATA* pubKey, tag_H_DATA* cert);
    uint32_t GetMivraCerts(tag_H_DATA* nameList, tag_H_DATA* certList);
    uint32_t GetPubKeyInfo(const tag_H_DATA* name, uint8_t keySpec, tag_H_DATA* modulus,
                           tag_H_DATA* exponent);
    uint32_t DeleteObject(const tag_H_DATA* name, uint8_t keySpec, uint8_t bWholeContainer);
    uint32_t DeleteKeyPair(const tag_H_DATA* name, uint8_t keySpec, uint8_t bWithPriKey);
    uint32_t DeleteCert(const tag_H_DATA* name, uint8_t keySpec);

    // Objects of tokens that other software wrote, without containers: certificates and
    // keys, paired by CKA_ID. Private keys show only to a logged-in user.
    struct StandardObject {
        std::vector<uint8_t> id;
        std::vector<uint8_t> value;          // certificates: the DER certificate
        uint32_t algorithm = kAlgorithmRSA;  // keys: one of the kAlgorithm codes
        bool bInContainer = false;           // keys: carries a container name
    };
    // Every object of the class (at most kStandardObjectCap).
    uint32_t ListStandardObjects(CK_OBJECT_CLASS objectClass, std::vector<StandardObject>* objects);
    // Destroys the keys with this CKA_ID when asked (see DeleteStandardKeyPair), then the
    // certificate with this CKA_ID and DER value; an empty id pairs nothing, so no key goes.
    uint32_t DeleteStandardCert(const tag_H_DATA* id, const tag_H_DATA* der, bool bWithKeys);
    // Destroys the public and private keys with this (non-empty) CKA_ID. Where private keys
    // hide without a login (bLoginNeeded), only for a logged-in user (CKR_USER_NOT_LOGGED_IN
    // otherwise, nothing destroyed).
    uint32_t DeleteStandardKeyPair(const tag_H_DATA* id, bool bLoginNeeded = true);

    // Slots and tokens. *pdwCount is the capacity of slotIDs in, the slot count out.
    uint32_t GetSlotList(uint32_t* slotIDs, uint32_t* pdwCount);
    uint32_t GetTokenInfo(uint32_t slotID, CK_TOKEN_INFO* info);

    // Keys, certificates and data objects of a container.
    uint32_t GenerateKeyPair(const tag_H_DATA* name, uint8_t keySpec, tag_H_DATA* modulus,
                             tag_H_DATA* exponent);
    uint32_t ImportPriKey(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* keyBlob);
    uint32_t ImportPubKey(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* modulus,
                          const tag_H_DATA* exponent);
    uint32_t ImportCert(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* cert,
                        const tag_H_DATA* subject);
    uint32_t ImportP12Cert(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* cert,
                           const tag_H_DATA* subject, const tag_H_DATA* keyBlob);
    uint32_t ExportCert(const tag_H_DATA* name, uint8_t keySpec, tag_H_DATA* cert,
                        tag_H_DATA* subject);
    uint32_t CreateObject(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* value,
                          const tag_H_DATA* subject, uint8_t bPrivate);
    uint32_t ReadObject(const tag_H_DATA* name, uint8_t keySpec, tag_H_DATA* value,
                        tag_H_DATA* subject);
    uint32_t EnumObjects(uint8_t keySpec, tag_H_DATA* values, tag_H_DATA* subjects);

    // Public key operations.
    uint32_t Encrypt(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* input,
                     tag_H_DATA* output);
    uint32_t Decrypt(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* input,
                     tag_H_DATA* output);
    uint32_t Sign(const tag_H_DATA* name, uint8_t keySpec, uint32_t mechanism,
                  const tag_H_DATA* data, tag_H_DATA* signature);
    uint32_t Verify(const tag_H_DATA* name, uint8_t keySpec, uint32_t mechanism,
                    const tag_H_DATA* data, const tag_H_DATA* signature);

    // The module's own symmetric ciphers on session keys; key types and mechanisms are the
    // module's and passed on unchanged.
    uint32_t GenerateKey(uint32_t keyType, CK_OBJECT_HANDLE* phKey);
    uint32_t ImportSessionKey(uint32_t keyType, const tag_H_DATA* value, CK_OBJECT_HANDLE* phKey);
    uint32_t ExportSessionKey(CK_OBJECT_HANDLE hKey, tag_H_DATA* value);
    uint32_t DevCipherEncrypt(uint32_t keyType, CK_OBJECT_HANDLE hKey, int8_t bFirst, int8_t bLast,
                              const tag_H_DATA* input, tag_H_DATA* output);
    uint32_t DevCipherDecrypt(uint32_t keyType, CK_OBJECT_HANDLE hKey, int8_t bFirst, int8_t bLast,
                              const tag_H_DATA* input, tag_H_DATA* output);

private:
    // Cuts a module result to the 32 bits the callers see.
    static uint32_t Result(CK_RV rv) { return static_cast<uint32_t>(rv); }
    // A byte range that can be read: present, and with bytes when it has a length.
    static bool IsReadable(const tag_H_DATA* data);
    // An output buffer the caller asked for.
    static bool IsWanted(const tag_H_DATA* data);
    // CKR_GENERAL_ERROR when no module is bound, else CKR_ARGUMENTS_BAD unless the caller's
    // arguments are usable, else CKR_OK.
    CK_RV CheckCall(bool argumentsUsable) const;

    // C_FindObjectsInit, one C_FindObjects with the cap, C_FindObjectsFinal.
    CK_RV FindObjects(CP11Template& templ, CK_OBJECT_HANDLE* found, CK_ULONG cap,
                      CK_ULONG* pulCount);
    // CKR_DATA_INVALID unless exactly one object matches (kSingleCap searched).
    CK_RV FindOne(CP11Template& templ, CK_OBJECT_HANDLE* found);
    // FindOne on the objects of a class in the container.
    CK_RV FindInContainer(CK_OBJECT_CLASS objectClass, const tag_H_DATA* name, uint8_t keySpec,
                          CK_OBJECT_HANDLE* found);
    // FindObjects on the objects of a class with the key spec, in any container.
    CK_RV FindByKeySpec(CK_OBJECT_CLASS objectClass, uint8_t keySpec, CK_OBJECT_HANDLE* found,
                        CK_ULONG cap, CK_ULONG* pulCount);
    // C_GetAttributeValue; a value the module reports longer than its area is refused.
    CK_RV ReadAttributes(CK_OBJECT_HANDLE object, CK_ATTRIBUTE* attributes, CK_ULONG count);
    CK_RV ReadAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, void* area,
                        CK_ULONG capacity, CK_ULONG* pulLength);
    // Reads the given buffers (their lengths as capacities) and writes back the lengths.
    CK_RV ReadIntoBuffers(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE firstType, tag_H_DATA* first,
                          CK_ATTRIBUTE_TYPE secondType, tag_H_DATA* second);
    // Destroys every match (kDeletionCap searched); destroy results are ignored.
    CK_RV DestroyAll(CP11Template& templ);
    CK_RV DestroyContainerObjects(CK_OBJECT_CLASS objectClass, const tag_H_DATA* name,
                                  uint8_t keySpec);
    CK_RV Create(CP11Template& templ, CK_OBJECT_HANDLE* phObject);

    // Destroys every match; a match still there afterwards gives the module's refusal, or
    // kObjectKept where every destroy was answered CKR_OK.
    CK_RV DestroyEvery(CP11Template& templ);
    // A value of unknown length, up to capacity bytes.
    CK_RV ReadVariable(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, CK_ULONG capacity,
                       std::vector<uint8_t>* value);
    struct Variable {
        CK_ATTRIBUTE_TYPE type;
        CK_ULONG capacity;
        std::vector<uint8_t>* value;
    };
    static constexpr size_t kMaxVariables = 2;
    // Values as ReadVariable reads them, asked in one call; results[i] is each one's.
    void ReadVariables(CK_OBJECT_HANDLE object, std::span<const Variable> variables,
                       CK_RV* results);
    // All of the values or none: CKR_OK only where every one was read.
    CK_RV ReadInOneCall(CK_OBJECT_HANDLE object, std::span<const Variable> variables);
    // One object of ListStandardObjects; false for a certificate without a value.
    bool ReadStandardObject(CK_OBJECT_HANDLE handle, CK_OBJECT_CLASS objectClass,
                            StandardObject* object);
    // A key of the maker's module that carries a container name.
    bool HasContainerName(CK_OBJECT_HANDLE object);
    // The kAlgorithm code of a key: CKK_EC is SM2 unless CKA_EC_PARAMS names another curve.
    uint32_t KeyAlgorithm(CK_OBJECT_HANDLE key);
    uint32_t KeyAlgorithm(CK_OBJECT_HANDLE key, CK_KEY_TYPE keyType);
    CK_RV ReadPublicKeyValue(CK_OBJECT_HANDLE privateKey, uint32_t algorithm, tag_H_DATA* pubKey);
    void ReadCertificateOf(const tag_H_DATA* name, uint8_t keySpec, tag_H_DATA* cert);
    CK_RV AppendCertificate(CK_OBJECT_HANDLE object, CP11ListWriter& names, CP11ListWriter& certs);
    // Private keys first, struck from the list once destroyed; then everything else.
    CK_RV DestroyFound(CK_OBJECT_HANDLE* objects, CK_ULONG count);

    CK_RV CreatePrivateKey(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* keyBlob);
    CK_RV CreateRsaPublicKey(const tag_H_DATA* name, uint8_t keySpec, const tag_H_DATA* modulus,
                             const tag_H_DATA* exponent, CK_BBOOL onToken, const char* label);
    CK_RV RsaCrypt(CK_OBJECT_CLASS keyClass, const tag_H_DATA* name, uint8_t keySpec,
                   const tag_H_DATA* input, tag_H_DATA* output);
    CK_RV DevCipher(bool encrypt, uint32_t keyType, CK_OBJECT_HANDLE hKey, int8_t bFirst,
                    int8_t bLast, const tag_H_DATA* input, tag_H_DATA* output);

    CK_FUNCTION_LIST_PTR m_pFunctionList = nullptr;
    CK_SESSION_HANDLE m_hSession = 0;

private:
    // The session flags of the module in use.
    static CK_FLAGS SessionFlags(bool bWrite);
    uint32_t Open(uint32_t slotID, bool bWrite);
    // Closes the session this object opened, unless it is the slot's kept one.
    void ReleaseSession();

    bool m_bSessionKept = false;
    // ReadVariable's room, kept for the next value.
    std::vector<uint8_t> m_readArea;
};
