// OpenSC's module without reader service: no key, no fault, and every call answers, also
// while the service watches for slot events.
#include <gtest/gtest.h>

#include <memory>

#include "VirtualCard.h"
#include "token/CMivraTokenManager.h"
#include "token/CStandardTokenService.h"

namespace {

TEST(OpenScNoReaderTest, NoKeyIsListedAndNothingHangs) {
    VirtualCard::shared();  // a PC/SC socket of its own, where no service listens
    ITokenService::Use(std::make_unique<CStandardTokenService>(OPENSC_MODULE_PATH));
    ITokenService& service = ITokenService::Current();
    ASSERT_EQ(service.ContextInit(), 0u);
    uint64_t count = 5;
    uint64_t slots[5] = {};
    ASSERT_EQ(service.GetSlotList(1, slots, &count), 0u);
    EXPECT_EQ(count, 0u);
    CMivraTokenManager manager;
    const CMivraTokenManager::TokenListPtr list = manager.LoadTokenList_ZEDA();
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_TRUE(list->GetFaults().empty());
    // The wait hands back what was appended, whatever the module's own wait does.
    _S_EVENT_INFO appended = {};
    appended.dwEventType = DATA_ADDCERT;
    appended.dwSlotID = 1;
    ASSERT_EQ(service.AppendEvent(&appended), 0u);
    _S_EVENT_INFO event = {};
    ASSERT_EQ(service.WaitEvent(&event), 0u);
    EXPECT_EQ(event.dwEventType, static_cast<uint32_t>(DATA_ADDCERT));
    EXPECT_EQ(manager.LoadTokenList_ZEDA()->GetCount(), 0u);
}

}  // namespace
