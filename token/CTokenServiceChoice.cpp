/*
 * Turns the start-up choice into a token service; text that is neither empty nor one of the two
 * known words is passed on as a module path.
 */
#include "token/CTokenServiceChoice.h"

#include "token/CMakerTokenService.h"
#include "token/CStandardTokenService.h"

std::unique_ptr<ITokenService> CTokenServiceChoice::Make(const std::string& choice) {
    if (choice.empty() || choice == kMaker) {
        return std::make_unique<CMakerTokenService>();
    }
    return std::make_unique<CStandardTokenService>(choice == kProxy ? ProxyModulePath() : choice);
}

std::string CTokenServiceChoice::ProxyModulePath() {
    return UKEY_P11KIT_PROXY_MODULE;
}
