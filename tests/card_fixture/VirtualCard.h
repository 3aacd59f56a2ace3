// A smart card through pcscd and OpenSC from Debian's packages alone: pcscd runs in a mount
// namespace of its own, where the fixture's folder stands for /run, so its socket lies in that
// folder (PCSCLITE_CSOCK_NAME points this process and its clients there) and a system pcscd
// is left alone; vsmartcard's vpcd is its reader driver, and openpgp_card.py the card in
// that reader, which OpenSC's openpgp driver reads and writes.
//
// PC/SC's client library keeps the first socket path a process used, so one fixture (one
// folder) serves a whole test program; the service and the card come and go in it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "BackgroundProcess.h"
#include "ToolRun.h"

class VirtualCard {
public:
    static constexpr const char* kUserPin = "123456";
    static constexpr const char* kAdminPin = "12345678";
    // Common names of the certificates personalise.sh writes to the card, with their IDs.
    static constexpr const char* kHolder = "Card Holder";          // 03, the authentication key's
    static constexpr const char* kDecryption = "Card Decryption";  // 02

    static VirtualCard& shared();
    ~VirtualCard();

    // A file of the fixture's folder, which goes with the fixture.
    std::filesystem::path file(const char* name) const { return path(name); }

    // pcscd with the virtual reader, or with none; false when it did not come up.
    bool startService(bool withReader = true);
    void stopService();
    // A fresh card in the reader, holding a key and its certificate, once the module sees
    // it; every insert starts from the same card, whatever the previous one went through.
    bool insert();
    // Ends the card, once the module no longer sees it.
    bool pull();

    // pkcs11-tool over OpenSC's module with these arguments.
    static ToolRun client(const std::vector<std::string>& arguments);
    // pkcs11-tool's --list-objects after a login with pin; empty when the login fails.
    static std::string clientObjects(const std::string& pin);
    static bool clientLogsIn(const std::string& pin);
    // pkcs11-tool's token flags line of the card's first token.
    static std::string clientTokenFlags();

private:
    VirtualCard();
    bool startCard();
    bool waitForToken(bool present) const;
    std::filesystem::path path(const char* name) const { return m_folder / name; }

    std::filesystem::path m_folder;
    int m_port = 0;
    BackgroundProcess m_service;
    BackgroundProcess m_card;
};
