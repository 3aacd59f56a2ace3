#include "SoftHsmTokens.h"

#include <cstdlib>
#include <memory>

#include "ToolRun.h"
#include "token/CStandardTokenService.h"

std::filesystem::path SoftHsmTokens::s_folder;

void SoftHsmTokens::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ukey-softhsm-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    s_folder = pattern;
    const ToolRun made =
        ToolRun::run({"sh", SOFTHSM_TOKENS_SCRIPT, s_folder.string(), SOFTHSM2_MODULE_PATH});
    ASSERT_EQ(made.status, 0) << "the SoftHSM2 tokens could not be made";
    setenv("SOFTHSM2_CONF", (s_folder / "softhsm2.conf").c_str(), 1);
    ITokenService::Use(std::make_unique<CStandardTokenService>(SOFTHSM2_MODULE_PATH));
}

void SoftHsmTokens::TearDown() {
    std::error_code ignored;
    std::filesystem::remove_all(s_folder, ignored);
}

std::string SoftHsmTokens::clientObjects(const std::string& label, const std::string& pin) {
    const ToolRun listed =
        ToolRun::run({"pkcs11-tool", "--module", SOFTHSM2_MODULE_PATH, "--token-label", label,
                      "--login", "--pin", pin, "--list-objects"});
    return listed.status == 0 ? listed.output : std::string();
}

bool SoftHsmTokens::clientLogsIn(const std::string& label, const std::string& pin) {
    return !clientObjects(label, pin).empty();
}

namespace {

[[maybe_unused]] ::testing::Environment* const kTokens =
    ::testing::AddGlobalTestEnvironment(new SoftHsmTokens);

}  // namespace
