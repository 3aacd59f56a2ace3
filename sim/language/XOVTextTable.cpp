/*
 * Holds the languages and texts of the language framework as constant arrays and hands them out as
 * read-only spans. The arrays are tied by position: the first text of a row belongs to the first
 * language, the second to the second. Compile-time checks keep the number of languages, the width
 * of a row and the fallback position in step. The search itself is in XOVLocalized, which indexes
 * the rows by key, finds the column by language id and returns the text with its %1 and %2 still
 * unfilled. The arrays are constants, so threads can read them without a lock.
 */
#include "sim/language/XOVTextTable.h"

#include <iterator>
#include <type_traits>

namespace {

// The order here is the column order of kTexts. LanguagePosition turns an id into an index of this
// array, and that index picks the text: "1033" is found at 1, so the key "Cancel" gives texts[1],
// "Cancel", while "2052" gives texts[0]. Swapping these rows alone would show each language the
// texts of the other. It would also change the fallback, which is a position and not an id: 1
// means English only while English stands second. The names are decoded as UTF-8, so this file has
// to stay in that encoding.
constexpr XOVLanguage kLanguages[] = {
    {"2052", "简体中文"},
    {"1033", "English"},
};

// Texts that follow another text in a message ("%@ %@" or "%@%@") carry their own leading
// blank in English, so both joins read well; Chinese needs none.
constexpr XOVTextEntry kTexts[] = {
    // Main window
    {"MivraTools_Windows_Caption", {"UKey 管理工具", "UKey Maintenance Tool"}},
    {"Vorudiv_Windows_KEY_Opreation", {"UKey 操作", "UKey Operations"}},
    {"MivraTools_Windows_Refresh", {"刷新", "Refresh"}},
    {"Certificate_Windows_View_Cert", {"查看证书", "View Certificate"}},
    {"Certificate_Windows_Delete_Cert", {"删除证书", "Delete Certificate"}},
    {"Vorudiv_Windows_Verify_Key_Pin", {"验证 UKey 密码", "Verify UKey PIN"}},
    {"Vorudiv_Windows_Change_Password", {"修改密码", "Change PIN"}},
    {"InitPin_Windows_Caption", {"初始化密码", "Initialize PIN"}},
    {"Vorudiv_Windows_Change_Label", {"修改标签", "Change Label"}},
    {"Vorudiv_Windows_View_Key_Info", {"查看 UKey 信息", "View UKey Information"}},
    {"Certificate_Windows_Clear_Key", {"清理 UKey", "Clean Up UKey"}},
    {"Vorudiv_Windows_Quick_login", {"快捷登录", "Quick Login"}},
    {"Vorudiv_Windows_State_Check", {"状态检测", "Status Check"}},
    {"Vorudiv_Windows_CHECK", {"系统检测", "System Check"}},
    {"MivraTools_Windows_Exit", {"退出", "Exit"}},
    {"MivraTools_Windows_Select_Key", {"选择 UKey：", "Select UKey:"}},
    {"MivraTools_Windows_Select_Language", {"选择语言：", "Language:"}},
    {"STR_ID_A_CORP", {"UKey 客户服务中心", "UKey Customer Service Center"}},
    {"STR_ID_A_VERSION", {"版本：%1", "Version: %1"}},
    {"STR_ID_A_COPYRITHT", {"版权所有 © 保留所有权利。", "Copyright © All rights reserved."}},
    {"STR_ID_U_SHIELD", {"UKey", "UKey"}},
    {"STR_ID_CERTIFICATE", {"证书", "Certificates"}},
    {"STR_ID_ABOUT", {"关于", "About"}},
    {"STR_ID_CLIST_OWNER", {"使用者", "Issued To"}},
    {"STR_ID_CLIST_ISSUE", {"颁发者", "Issued By"}},
    {"STR_ID_CLIST_STARTTIME", {"生效时间", "Valid From"}},
    {"STR_ID_CLIST_ENDTIME", {"截止时间", "Valid To"}},
    // Tab and column identifiers, should a caption ever be read by its identifier
    {"TABLE_UKEY", {"UKey", "UKey"}},
    {"TABLE_CERT", {"证书", "Certificates"}},
    {"TABLE_ABOUT", {"关于", "About"}},
    {"CertSubject", {"使用者", "Issued To"}},
    {"CertIssuer", {"颁发者", "Issued By"}},
    {"CertStartTime", {"生效时间", "Valid From"}},
    {"CertEndTime", {"截止时间", "Valid To"}},
    // Common buttons and outcomes
    {"OK", {"确定", "OK"}},
    {"Cancel", {"取消", "Cancel"}},
    {"STR_ID_SUCCESS", {"成功", " succeeded."}},
    {"STR_ID_FAIL", {"失败", " failed."}},
    {"STR_ID_CANCEL", {"已取消", " cancelled."}},
    // PIN operations
    {"STR_ID_VERIFYPIN", {"验证密码", "Verify PIN"}},
    {"STR_ID_SETPIN", {"设置密码", "Set PIN"}},
    {"STR_ID_CHANGEPIN", {"修改密码", "Change PIN"}},
    {"PAD_USE_TYPE_CHECKPIN", {"密码校验", "PIN Check"}},
    {"PinRemainTimes", {"密码错误，还可以尝试 %1 次。", "Wrong PIN. %1 attempt(s) left."}},
    {"PinBlocked",
     {"密码已锁定，请携带 UKey 到发卡银行网点解锁。",
      "The PIN is locked. Please take the UKey to your bank to have it unlocked."}},
    {"InitPin_Windows_Prompt",
     {"此 UKey 尚未设置密码，请先设置密码。", "This UKey has no PIN yet. Please set a PIN first."}},
    // PIN state line of the chosen key
    {"PinState_NeverSet", {"密码状态：尚未设置密码", "PIN: not set yet"}},
    {"PinState_Blocked", {"密码状态：已锁定", "PIN: blocked"}},
    {"PinState_Tries", {"密码状态：还可以尝试 %1 次", "PIN: %1 attempt(s) left"}},
    {"PinState_TriesMustChange",
     {"密码状态：还可以尝试 %1 次，须修改密码", "PIN: %1 attempt(s) left, must be changed"}},
    // PIN pad dialog
    {"PAD_PIN", {"密码：", "PIN:"}},
    {"PAD_OLD_PIN", {"原密码：", "Current PIN:"}},
    {"PAD_NEW_PIN", {"新密码：", "New PIN:"}},
    {"PAD_CONFIRM_PIN", {"确认新密码：", "Confirm new PIN:"}},
    {"PAD_PIN_RULE",
     {"密码由 %1 至 %2 位字母、数字或符号组成。",
      "A PIN has %1 to %2 letters, digits or symbols."}},
    {"PAD_REMAIN_TRIES", {"剩余尝试次数：%1", "Attempts left: %1"}},
    {"PAD_MUST_CHANGE",
     {"为保障资金安全，请在验证后修改 UKey 密码。",
      "For your security, please change the UKey PIN after this verification."}},
    {"PAD_ERR_PIN_EMPTY", {"请输入密码。", "Please enter the PIN."}},
    {"PAD_ERR_PIN_LENGTH",
     {"新密码长度应为 %1 至 %2 位，请重新输入。",
      "The new PIN must have %1 to %2 characters. Please enter it again."}},
    {"PAD_ERR_PIN_MISMATCH",
     {"两次输入的新密码不一致，请重新输入。", "The two new PINs differ. Please enter them again."}},
    {"PAD_ERR_PIN_SAME",
     {"新密码不能与原密码相同，请重新输入。",
      "The new PIN must differ from the current PIN. Please enter it again."}},
    // Certificate view and deletion
    {"Certificate_Unreadable", {"（无法读取）", "(cannot be read)"}},
    {"CertDetail_Version", {"版本", "Version"}},
    {"CertDetail_Serial", {"序列号", "Serial number"}},
    {"CertDetail_SignatureAlgorithm", {"签名算法", "Signature algorithm"}},
    {"CertDetail_Subject", {"使用者", "Subject"}},
    {"CertDetail_Issuer", {"颁发者", "Issuer"}},
    {"CertDetail_NotBefore", {"有效期自", "Valid from"}},
    {"CertDetail_NotAfter", {"有效期至", "Valid until"}},
    {"CertDetail_PublicKey", {"公钥", "Public key"}},
    {"CertDetail_KeyUsage", {"密钥用法", "Key usage"}},
    {"CertDetail_ExtKeyUsage", {"增强型密钥用法", "Extended key usage"}},
    {"CertDetail_SubjectAltName", {"使用者可选名称", "Subject alternative names"}},
    {"CertDetail_BasicConstraints", {"基本约束", "Basic constraints"}},
    {"CertDetail_SHA1", {"SHA-1 指纹", "SHA-1 fingerprint"}},
    {"CertDetail_SHA256", {"SHA-256 指纹", "SHA-256 fingerprint"}},
    {"CertDetail_Status_Valid", {"此证书在有效期内。", "This certificate is valid."}},
    {"CertDetail_Status_Expired", {"此证书已过期。", "This certificate has expired."}},
    {"CertDetail_Status_NotYetValid", {"此证书尚未生效。", "This certificate is not valid yet."}},
    {"CertDetail_Save", {"保存证书…", "Save Certificate…"}},
    {"CertDetail_Filter_Pem", {"PEM 证书 (*.pem)", "PEM certificate (*.pem)"}},
    {"CertDetail_Filter_Der", {"DER 证书 (*.cer *.der)", "DER certificate (*.cer *.der)"}},
    {"CertDetail_SaveFailed", {"无法保存到 %1。", "Could not save to %1."}},
    {"STD_ID_CLISR_CERTID", {"证书主题", "Subject DN"}},
    {"STR_ID_C_DELCERT", {"删除证书", "Delete Certificate"}},
    {"STR_ID_C_DELCERT_WARNING_1",
     {"证书删除后将无法恢复，也不能再用于办理网上银行业务。",
      "A deleted certificate cannot be restored and no longer works for online banking."}},
    {"STR_ID_C_DELCERT_WARNING_2",
     {"确定要删除所选证书吗？", "Do you really want to delete the selected certificate?"}},
    // Key clearing
    {"STR_ID_C_DEL_CORKEY", {"清理无证书密钥", "Remove Keys Without Certificate"}},
    // Label change and key information
    {"STR_ID_CHANGELABEL", {"修改标签", "Change Label"}},
    {"ChangeLabel_Windows_Caption", {"修改 UKey 标签", "Change UKey Label"}},
    {"ChangeLabel_Windows_New_Label", {"新标签：", "New label:"}},
    {"ChangeLabel_Windows_OK", {"确定", "OK"}},
    {"ChangeLabel_Windows_Cancel", {"取消", "Cancel"}},
    {"U_Windows_Caption", {"UKey 信息", "UKey Information"}},
    {"U_Windows_Key_Info", {"基本信息", "Key Details"}},
    {"U_Windows_Key_Label", {"标签：", "Label:"}},
    {"U_Windows_Serial_Number", {"序列号：", "Serial number:"}},
    {"U_Windows_Capacity", {"容量：", "Capacity:"}},
    {"U_Windows_Pin_Retry_Count", {"密码剩余重试次数：", "PIN attempts left:"}},
    {"U_Windows_OK", {"确定", "OK"}},
    // Quick web login
    {"Dlg_Quick_Login_Title", {"快捷登录设置", "Quick Login Settings"}},
    {"Dlg_Quick_login_Ok", {"确定", "OK"}},
    {"Dlg_Quick_login_Cancel", {"取消", "Cancel"}},
    {"Dlg_Quick_login_State", {"快捷登录状态", "Quick Login"}},
    {"Dlg_Quick_Login_Tip",
     {"开启后，插入此 UKey 时将自动打开网上银行登录页面。",
      "When on, the online banking login page opens when this UKey is plugged in."}},
    {"Dlg_Quick_login_Open", {"开启", "On"}},
    {"Dlg_Quick_login_Close", {"关闭", "Off"}},
    // System check
    {"STR_ID_SYS_DETECT", {"系统检测", "System Check"}},
    {"STR_CHECK_LIST_COLUMN1", {"检测项目", "Item"}},
    {"STR_CHECK_LIST_COLUMN2", {"状态", "Status"}},
    {"STR_CHECK_LIST_ITEM1", {"操作系统版本", "Operating system"}},
    {"STR_CHECK_LIST_ITEM2", {"浏览器版本", "Web browser"}},
    {"STR_CHECK_LIST_ITEM3", {"管理工具版本", "Tool version"}},
    {"STR_CHECK_LIST_ITEM4", {"密码剩余重试次数", "PIN attempts left"}},
    {"STR_CHECK_LIST_ITEM5", {"UKey 连接状态", "UKey connection"}},
    {"STR_CHECK_LIST_ITEM6", {"检测结果", "Result"}},
    {"Dlg_SysCheck_value1", {"已连接", "connected"}},
    {"Dlg_SysCheck_value3",
     {"未检测到 UKey，请插入 UKey 后重新检测。",
      "No UKey found. Plug in the UKey and check again."}},
    {"Dlg_SysCheck_value5", {"未连接", "Not connected"}},
    {"Dlg_SysCheck_Success", {"检测通过", "All checks passed"}},
    {"STR_ID_VALUE_MISSING", {"未找到", "not found"}},
    {"STR_ID_ERROR", {"错误", "Error"}},
    {"STR_ID_REPORT_COPY", {"复制诊断报告", "Copy Report"}},
    {"STR_ID_REPORT_SAVE", {"保存诊断报告…", "Save Report…"}},
    {"STR_ID_REPORT_SAVE_FAILED",
     {"无法保存诊断报告到 %1。", "The report could not be saved to %1."}},
    // Certificate validity marks
    {"STR_ID_CERT_EXPIRED",
     {"此证书已于 %1 过期，不能再用于网上银行，请联系银行更新证书。",
      "This certificate expired on %1 and no longer works for online banking. Ask your bank "
      "for a new one."}},
    {"STR_ID_CERT_NOT_YET_VALID",
     {"此证书尚未生效，生效时间为 %1。", "This certificate is not valid before %1."}},
    {"STR_ID_CERT_EXPIRING",
     {"此证书将在 %1 天后（%2）过期，请及时联系银行更新。",
      "This certificate expires in %1 days (on %2). Ask your bank to renew it in time."}},
    // Repair
    {"STR_ID_REPAIE_COMM", {"通信修复", "Connection Repair"}},
};

// Compares the number of languages, 2, with the array bound of XOVTextEntry::texts, also 2. A
// third language does not compile until that bound in the header is raised to 3. The check says
// nothing about the rows: after such a change a row with only two texts still compiles, its third
// pointer is null, and the lookup returns an empty string for it instead of the key or the
// fallback text. Each row therefore has to be completed by hand when a language is added.
static_assert(std::size(kLanguages) == std::extent_v<decltype(XOVTextEntry::texts)>);
// LanguagePosition returns the fallback for an unknown id, and the lookup then indexes texts with
// it without a further check. With two languages the positions 0 and 1 pass; 2 stops the build
// instead of reading past the row. Only the range is checked, not which language stands there.
static_assert(kXOVFallbackLanguage < std::size(kLanguages));

}  // namespace

// The span is a pointer and a length taken from the array, not a copy. The array lives for the
// whole run of the program, so a caller may keep the span or the strings in it. Because the length
// follows the array, the loops in LanguagePosition and languages() take in a new row without being
// changed.
std::span<const XOVLanguage> XOVLanguages() {
    return kLanguages;
}

// Callers may keep pointers to single rows, as the index in XOVLocalized does. Keys are compared
// exactly, case and odd spelling included, so correcting a key such as
// "Vorudiv_Windows_KEY_Opreation" here alone would make its lookup return the key instead of the
// text. Rows with placeholders have the same ones in both languages, for example %1 and %2 in
// "PAD_PIN_RULE"; a new translation needs them too, though their order in the sentence is free.
std::span<const XOVTextEntry> XOVTextTable() {
    return kTexts;
}
