// A session of the test itself, straight on the bound module, for making the objects the
// code under test finds. Objects are session objects: they go when the session closes.
#pragma once

#include "contract/Pkcs11.h"

#include <cstdint>
#include <string>

class RawSession {
public:
    explicit RawSession(uint32_t slotID);
    ~RawSession();
    RawSession(const RawSession&) = delete;
    RawSession& operator=(const RawSession&) = delete;

    CK_SESSION_HANDLE Handle() const { return m_session; }
    CK_OBJECT_HANDLE CreateData(const std::string& value);
    CK_OBJECT_HANDLE CreateCertificate(const std::string& der);
    // An RSA key pair; the public key handle.
    CK_OBJECT_HANDLE GenerateRsaKeyPair(CK_OBJECT_HANDLE* privateKey);
    std::string Sign(CK_OBJECT_HANDLE privateKey, CK_MECHANISM_TYPE mechanism,
                     const std::string& data);

private:
    CK_OBJECT_HANDLE Create(CK_ATTRIBUTE* templ, CK_ULONG count);

    CK_FUNCTION_LIST_PTR m_functions;
    CK_SESSION_HANDLE m_session = 0;
};
