// One start of the standard token service and one full reload of the key list, for the
// call-counting wrapper (UKEY_P11WRAP_COUNTS) to count against another client listing the
// same token. Usage: reload_calls MODULE; prints the number of keys and certificates.
#include <cstdio>
#include <memory>

#include "token/CMivraTokenManager.h"
#include "token/CStandardTokenService.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reload_calls MODULE\n");
        return 2;
    }
    ITokenService::Use(std::make_unique<CStandardTokenService>(argv[1]));
    if (ITokenService::Current().ContextInit() != 0) {
        return 1;
    }
    CMivraTokenManager manager;
    const CMivraTokenManager::TokenListPtr list = manager.LoadTokenList_ZEDA();
    unsigned certificates = 0;
    for (const CMivraTokenItem& item : *list) {
        certificates += item.GetValidCertCount();
    }
    std::printf("%zu %u\n", static_cast<size_t>(list->GetCount()), certificates);
    return 0;
}
