// A fresh key store folder for one test, removed afterwards. New PIN hashes use the
// cheapest iteration count so tests stay fast.
#pragma once

#include <filesystem>
#include <string>

#include "sim/store/KeyStore.h"

class TempStore {
public:
    TempStore();
    ~TempStore();
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    ukeysim::KeyStore& store() { return m_store; }

    // A valid key with the given name and PIN.
    static ukeysim::VirtualKey makeKey(const std::string& name, const std::string& pin);
    std::string fileBytes(const std::string& keyName) const;
    void writeFileBytes(const std::string& keyName, const std::string& bytes) const;

private:
    static std::filesystem::path makeFolder();

    std::filesystem::path m_path;
    ukeysim::KeyStore m_store;
};
