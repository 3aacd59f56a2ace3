// Readers of the manager's lists while keys are plugged, pulled and changed and the loaders
// run, all at once, for a fixed number of list operations. Run under ThreadSanitizer and
// AddressSanitizer: a reader that saw a half-built list or a destroyed item shows up there, and in
// the byte checks below.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SimKeys.h"
#include "sim/store/ContainerLayout.h"
#include "token/CMivraTokenManager.h"

namespace {

constexpr int kKeys = 4;
constexpr int kReloads = 160;

std::string KeyName(int i) {
    return "stress" + std::to_string(i);
}

class ManagerStress : public testing::Test {
protected:
    void SetUp() override {
        Keys().Reset();
        for (int i = 0; i < kKeys; ++i) {
            Keys().CreateKey(KeyName(i), "Stress " + std::to_string(i));
            Keys().AddKeyPair(KeyName(i), "c1", 1, true);
            Keys().AddKeyPair(KeyName(i), "c1", 2, false);
            Keys().Plug(KeyName(i));
        }
    }

    static SimKeys& Keys() { return SimKeys::Instance(); }

    bool Running() const { return !m_stop; }

    // Plugs, pulls and changes the keys at full speed; at least once, however fast the
    // loader is done.
    void ChangeKeys() {
        std::minstd_rand random(1);
        do {
            const std::string name = KeyName(static_cast<int>(random() % kKeys));
            switch (random() % 4) {
                case 0:
                    Keys().Pull(name);
                    break;
                case 1:
                    Keys().Plug(name);
                    break;
                case 2:
                    Keys().AddKeyPair(name, "c" + std::to_string(random() % 3), 1 + random() % 2,
                                      random() % 2 == 0);
                    break;
                default:
                    Keys().Store().modifyKey(name, [&](ukeysim::VirtualKey& key) {
                        ukeysim::ContainerLayout::removeContainer(
                            key, "c" + std::to_string(random() % 3));
                    });
                    break;
            }
            ++m_changes;
        } while (Running());
    }

    // Runs every list operation of the manager and hands each resulting list to the reader,
    // as the background work hands it to the redraw; then stops the others.
    void Reload() {
        std::minstd_rand random(2);
        for (int i = 0; i < kReloads; ++i) {
            Post(ReloadOnce(random));
            ++m_reloads;
        }
        m_stop = true;
    }

    CMivraTokenManager::TokenListPtr ReloadOnce(std::minstd_rand& random) {
        const uint32_t slot = 1 + random() % kKeys;
        switch (random() % 7) {
            case 0:
                return m_manager.LoadTokenList_ZEDA();
            case 1:
                return m_manager.AddTokenList_ZEDA(slot);
            case 2:
                return m_manager.LoadTokenListWithSlotID_ZEDA(slot);
            case 3:
                return m_manager.RemoveTokenList(slot);
            case 4:
                m_manager.LoadTokenInfo(m_manager.LookupTokenItem(slot).get());
                return m_manager.GetTokenList();
            case 5:
                return m_manager.LoadTokenList();
            default:
                return m_manager.LoadTokenListWithSlotID(slot);
        }
    }

    void Post(CMivraTokenManager::TokenListPtr list) {
        std::lock_guard lock(m_postLock);
        m_posted = std::move(list);
    }

    CMivraTokenManager::TokenListPtr Posted() {
        std::lock_guard lock(m_postLock);
        return m_posted;
    }

    // Walks every snapshot and reads every byte of it; keeps one item across reloads, like
    // a handler blocked in a dialog.
    void Read() {
        CMivraTokenManager::TokenItemPtr held = m_manager.LookupTokenItem(1);
        do {
            const auto list = Posted();
            for (const CMivraTokenItem& item : *list) {
                CheckItem(item);
            }
            if (held != nullptr) {
                CheckItem(*held);
            }
            if (++m_reads % 64 == 0) {
                held = m_manager.LookupTokenItem(1 + m_reads / 64 % kKeys);
            }
        } while (Running());
    }

    void CheckItem(const CMivraTokenItem& item) {
        // A key pulled between the slot query and its information is listed with a zero
        // record.
        const auto& label = item.GetTokenInfo()->m_devConfig.appInfoRW.p11Info.label;
        if (std::memcmp(label, "Stress ", 7) != 0 && label[0] != 0) {
            ++m_faults;
        }
        for (uint32_t i = 1; i <= item.GetCertNum(); ++i) {
            const CMivraCertItem* entry = item.GetCertItem(i);
            const std::string& der = Keys().CertDer();
            if (entry == nullptr || entry->m_szName[0] != 'c' ||
                entry->m_strName.GetLength() != 2 ||
                (entry->m_certLen != 0 &&
                 (entry->m_certLen != der.size() ||
                  std::memcmp(entry->m_pCert.get(), der.data(), der.size()) != 0))) {
                ++m_faults;
            }
            m_bytesRead += entry != nullptr ? entry->m_certLen + entry->m_pubKeyLen : 0;
        }
    }

    CMivraTokenManager m_manager;
    std::atomic<bool> m_stop{false};
    std::mutex m_postLock;
    CMivraTokenManager::TokenListPtr m_posted;
    std::atomic<uint64_t> m_changes{0};
    std::atomic<uint64_t> m_reloads{0};
    uint64_t m_reads = 0;
    uint64_t m_bytesRead = 0;
    uint64_t m_faults = 0;
};

TEST_F(ManagerStress, ReadersSeeWholeListsWhileKeysAndListsChange) {
    Post(m_manager.LoadTokenList_ZEDA());
    std::thread changer([this] { ChangeKeys(); });
    std::thread loader([this] { Reload(); });
    std::thread reader([this] { Read(); });
    changer.join();
    loader.join();
    reader.join();

    EXPECT_EQ(m_faults, 0u);
    EXPECT_GT(m_changes.load(), 0u);
    EXPECT_GT(m_reloads.load(), 0u);
    EXPECT_GT(m_reads, 0u);
    RecordProperty("changes", std::to_string(m_changes.load()));
    RecordProperty("reloads", std::to_string(m_reloads.load()));
    RecordProperty("reads", std::to_string(m_reads));
}

}  // namespace
