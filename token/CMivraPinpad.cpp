#include "token/CMivraPinpad.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "BuildConfig.h"
#include "token/ITokenService.h"
#include "token/PinLengthRule.h"

namespace {

std::atomic<const char*> s_libraryPath{buildconfig::kPinpadLibraryPath};
// One atomic holds both fields, so a reader never gets the language of one request with the
// purpose of another.
std::atomic<CMivraPinpad::HostRequest> s_hostRequest{};

static_assert(ITokenService::kTriesFew == PINPAD_TRIES_FEW);
static_assert(ITokenService::kTriesUnknown == PINPAD_TRIES_UNKNOWN);
static_assert(PinLengthRule::kLongest <= UINT8_MAX);

}  // namespace

CMivraPinpad::CMivraPinpad() : CMivraPinpad(LibraryPath()) {}

// dlopen answers a null path with a handle to the main program, so a null path is kept from it and
// leaves every entry point null.
CMivraPinpad::CMivraPinpad(const char* libraryPath)
    : m_hLibrary(libraryPath != nullptr ? dlopen(libraryPath, RTLD_LAZY | RTLD_LOCAL) : nullptr) {
    m_pfnIndicator = reinterpret_cast<decltype(m_pfnIndicator)>(Lookup("Pinpad_Indicator"));
    m_pfnCreateKeyEx = reinterpret_cast<decltype(m_pfnCreateKeyEx)>(Lookup("Pinpad_CreateKeyEx"));
    m_pfnParam = reinterpret_cast<decltype(m_pfnParam)>(Lookup("Pinpad_Param"));
    m_pfnVerifyData = reinterpret_cast<decltype(m_pfnVerifyData)>(Lookup("Pinpad_VerifyData"));
    m_pfnShowDialog = reinterpret_cast<decltype(m_pfnShowDialog)>(Lookup("Pinpad_ShowDialog"));
}

CMivraPinpad::~CMivraPinpad() {
    if (m_hLibrary != nullptr) {
        dlclose(m_hLibrary);
    }
}

void CMivraPinpad::DescribeKey(const _S_DEV_CONFIG& config) {
    const _TOKEN_P11INTO& info = config.appInfoRW.p11Info;
    static_assert(sizeof m_param.keyLabel == sizeof info.label);
    static_assert(sizeof m_param.keySerial == sizeof info.serialNumber);
    static_assert(sizeof m_param.keyModel == sizeof info.model);
    std::memcpy(m_param.keyLabel, info.label, sizeof m_param.keyLabel);
    std::memcpy(m_param.keySerial, info.serialNumber, sizeof m_param.keySerial);
    m_param.bRemainTries = config.userPinAttr.bRemainTries;
    if (!ITokenService::Current().IsStandard()) {
        return;
    }
    std::memcpy(m_param.keyModel, info.model, sizeof m_param.keyModel);
    m_param.bTriesMarked =
        ITokenService::Current().Supports(ITokenService::Feature::PinTriesCount) ? 0 : 1;
    const PinLengthRule rule = PinLengthRule::of(config);
    m_param.bMinPinLen = static_cast<uint8_t>(rule.minLength);
    m_param.bMaxPinLen = static_cast<uint8_t>(rule.maxLength);
}

uint32_t CMivraPinpad::InputPin(P11_TOKEN_LoginFn callback) {
    return Indicate(reinterpret_cast<void*>(callback));
}

uint32_t CMivraPinpad::InputPin(P11_TOKEN_SetPINFn callback) {
    return Indicate(reinterpret_cast<void*>(callback));
}

void CMivraPinpad::SetParam(uint32_t kind, uint32_t value) {
    if (m_pfnParam != nullptr) {
        // The pad gets the address of this call's own parameter, which is gone once SetParam
        // returns.
        m_pfnParam(&value, kind);
    }
}

void CMivraPinpad::ShowMessage(const char* title, const char* text, Look look) {
    if (m_pfnShowDialog == nullptr) {
        return;
    }
    _S_PINPAD_MSG message = {};
    message.szTitle = title;
    message.szText = text;
    message.bFlagA = look == Look::Failure ? 1 : 0;
    message.bFlagB = look == Look::Warning ? 1 : 0;
    m_pfnShowDialog(PINPAD_DIALOG_MESSAGE, &message);
}

void CMivraPinpad::SetHostRequest(HostRequest request) {
    s_hostRequest = request;
}

CMivraPinpad::HostRequest CMivraPinpad::GetHostRequest() {
    return s_hostRequest;
}

void CMivraPinpad::SetLibraryPath(const char* path) {
    s_libraryPath = path;
}

const char* CMivraPinpad::LibraryPath() {
    return s_libraryPath;
}

uint32_t CMivraPinpad::Indicate(void* callback) {
    if (m_pfnIndicator == nullptr) {
        return PINPAD_ERR_NO_ENTRY;
    }
    return m_pfnIndicator(nullptr, callback, nullptr, &m_param);
}

void* CMivraPinpad::Lookup(const char* name) const {
    return m_hLibrary != nullptr ? dlsym(m_hLibrary, name) : nullptr;
}
