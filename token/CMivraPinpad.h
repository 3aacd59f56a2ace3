// Loader of the PIN pad library for one key operation: opens the library by path, looks its
// entry points up and closes it when destroyed. A missing library or entry point stops no
// operation: the calls that need it do nothing or answer PINPAD_ERR_NO_ENTRY.
#pragma once

#include <cstdint>

#include "contract/PinpadRecords.h"
#include "contract/TokenService.h"

class CMivraPinpad {
public:
    // Opens the library that SetLibraryPath names (the build setting unless changed).
    CMivraPinpad();
    explicit CMivraPinpad(const char* libraryPath);
    ~CMivraPinpad();
    CMivraPinpad(const CMivraPinpad&) = delete;
    CMivraPinpad& operator=(const CMivraPinpad&) = delete;

    // The parameter record of the next InputPin; starts with the fixed values.
    _S_PINPAD_PARAM& Param() { return m_param; }
    // Tells the pad of the key from its token information: its label and serial number, and
    // on a standard token its model, its own PIN lengths and its tries as the token marks them.
    void DescribeKey(const _S_DEV_CONFIG& config);

    // Runs the pad's PIN dialog, which calls back with the typed PIN and returns that
    // result; PINPAD_ERR_NO_ENTRY, without a dialog, when the library lacks the dialog.
    uint32_t InputPin(P11_TOKEN_LoginFn callback);
    uint32_t InputPin(P11_TOKEN_SetPINFn callback);
    // Hands the pad a setting (kind PINPAD_PARAM_LANGUAGE: the language code).
    void SetParam(uint32_t kind, uint32_t value);
    // How a message box looks: a plain notice, a warning (a blocked PIN) or a failure.
    enum class Look { Notice, Warning, Failure };
    // A modal message box of the pad (UTF-8 texts); nothing without the entry point.
    void ShowMessage(const char* title, const char* text, Look look);

    // What the tool says about the PIN requests that the key model makes by itself (deletion,
    // clearing): the window's language (a language code, 0: the key's stored pad language)
    // and what the PIN is for (PINPAD_PURPOSE_*). Set before each such request.
    struct HostRequest {
        uint32_t language = 0;
        uint8_t purpose = 0;
    };
    static void SetHostRequest(HostRequest request);
    static HostRequest GetHostRequest();

    // The one place that decides which library every operation opens; tests point it at a
    // stand-in. `path` must stay valid for the process (a literal or a build setting).
    static void SetLibraryPath(const char* path);
    static const char* LibraryPath();

private:
    uint32_t Indicate(void* callback);
    void* Lookup(const char* name) const;

    void* m_hLibrary = nullptr;
    decltype(&Pinpad_Indicator) m_pfnIndicator = nullptr;
    // Looked up with the others for the pad's full signature; no operation calls them.
    decltype(&Pinpad_CreateKeyEx) m_pfnCreateKeyEx = nullptr;
    decltype(&Pinpad_Param) m_pfnParam = nullptr;
    decltype(&Pinpad_VerifyData) m_pfnVerifyData = nullptr;
    decltype(&Pinpad_ShowDialog) m_pfnShowDialog = nullptr;
    _S_PINPAD_PARAM m_param = PinpadParamDefaults();
};
