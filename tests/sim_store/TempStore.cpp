/*
 * Gives a test its own key store on disk and deletes it at the end, with helpers that build a key
 * and read or overwrite its raw file, so a test can damage what the store wrote.
 */
#include "TempStore.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::filesystem::path TempStore::makeFolder() {
    ::setenv("UKEYSIM_PBKDF2_ITERATIONS", "1000", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "ukeysim-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

TempStore::TempStore() : m_path(makeFolder()), m_store(m_path) {}

TempStore::~TempStore() {
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(m_path, ignored);
}

ukeysim::VirtualKey TempStore::makeKey(const std::string& name, const std::string& pin) {
    ukeysim::VirtualKey key;
    key.name = name;
    key.serial = "SN" + name;
    key.label = "label " + name;
    key.resetPin(pin);
    return key;
}

std::string TempStore::fileBytes(const std::string& keyName) const {
    std::ifstream in(m_store.keyFile(keyName), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void TempStore::writeFileBytes(const std::string& keyName, const std::string& bytes) const {
    std::ofstream(m_store.keyFile(keyName), std::ios::binary | std::ios::trunc) << bytes;
}
