/*
 * Reads the labels through the PKCS#11 module in two passes: a search collects the handles of the
 * certificate objects, then each handle is asked for its CKA_LABEL. Both passes share one session
 * without a login. A module that does not load, a session that does not open and a search that
 * fails all give an empty list, which looks the same as a key without certificates.
 */
#include "ui/tools/CertificateLabels.h"

#include <string_view>

#include "contract/Pkcs11.h"
#include "token/CInsideP11Load.h"
#include "token/ITokenService.h"

namespace {

std::vector<CK_OBJECT_HANDLE> certificates(CK_FUNCTION_LIST_PTR p11, CK_SESSION_HANDLE session) {
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_ATTRIBUTE wanted = {CKA_CLASS, &certificateClass, sizeof(certificateClass)};
    std::vector<CK_OBJECT_HANDLE> found(CertificateLabels::kMaxCertificates);
    CK_ULONG count = 0;
    if (p11->C_FindObjectsInit(session, &wanted, 1) != CKR_OK) {
        return {};
    }
    if (p11->C_FindObjects(session, found.data(), found.size(), &count) != CKR_OK) {
        count = 0;
    }
    (void)p11->C_FindObjectsFinal(session);
    // The module's count is held to the buffer's size, so a wrong count cannot add handles that
    // were never filled in.
    found.resize(std::min<CK_ULONG>(count, found.size()));
    return found;
}

}  // namespace

std::vector<std::string> CertificateLabels::of(uint32_t slotID) {
    CK_FUNCTION_LIST_PTR p11 = s_p11Load.Init(ITokenService::Current().ModulePath().c_str());
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    if (p11 == nullptr || p11->C_OpenSession(s_p11Load.ModuleSlot(slotID), CKF_SERIAL_SESSION,
                                             nullptr, nullptr, &session) != CKR_OK) {
        return {};
    }
    std::vector<std::string> labels;
    for (const CK_OBJECT_HANDLE object : certificates(p11, session)) {
        // With a null buffer the first call only reports the length; the second one fills the
        // text.
        CK_ATTRIBUTE label = {CKA_LABEL, nullptr, 0};
        if (p11->C_GetAttributeValue(session, object, &label, 1) != CKR_OK ||
            label.ulValueLen == CK_UNAVAILABLE_INFORMATION || label.ulValueLen > kMaxLabelBytes) {
            continue;
        }
        std::string text(label.ulValueLen, '\0');
        label.pValue = text.data();
        if (p11->C_GetAttributeValue(session, object, &label, 1) == CKR_OK &&
            label.ulValueLen <= text.size()) {
            text.resize(label.ulValueLen);
            // Some writers end the label with a zero byte or pad it with blanks.
            text.erase(text.find_last_not_of(std::string_view("\0 ", 2)) + 1);
            // A label of nothing but blanks stays in the list as an empty string: the search gives
            // npos, and npos + 1 is 0.
            labels.push_back(std::move(text));
        }
    }
    (void)p11->C_CloseSession(session);
    return labels;
}
