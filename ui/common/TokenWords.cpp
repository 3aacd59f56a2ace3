/*
 * Swaps a text key for another one before the localized text is looked up, when the token service
 * in use answers that it is standard. localizedStringForKey passes its key through keyFor, which
 * asks the current service and then looks in a table built on first use; the resulting key goes to
 * XOVLocalized with the language. A key without an entry goes through unchanged. The table is the
 * only state kept here and is not altered once built. The service is asked at each call, so a
 * change of service shows in the next text looked up.
 */
#include "ui/common/TokenWords.h"

#include <QHash>

#include "contract/XOVLocalized.h"
#include "token/ITokenService.h"

namespace {

// Each UKey text and its twin for a token of any maker.
const QHash<QString, QString>& Twins() {
    // The lambda fills the table on the first call, and the language makes sure this happens once
    // even when several threads arrive together. Twins is called only from keyFor and only under a
    // standard service, so with any other service the table is not built at all. Being const, it
    // can afterwards be read from several threads without a lock.
    static const QHash<QString, QString> twins = [] {
        // On the left is the key that callers use, on the right the key whose text is shown
        // instead. Most right-hand keys are the left one with "_Std" added, but not all, so a twin
        // cannot be found by appending: STR_CHECK_LIST_ITEM5 shares KeyCheck_Item_Connection_Std
        // with KeyCheck_Item_Connection, and two descriptions turn into Unsupported_QuickLogin and
        // Unsupported_Repair. A new text with a twin needs its pair here, else its first wording
        // stays on screen under a standard service.
        const std::pair<const char*, const char*> pairs[] = {
            {XOV_KEY("Vorudiv_Windows_KEY_Opreation"),
             XOV_KEY("Vorudiv_Windows_KEY_Opreation_Std")},
            {XOV_KEY("Vorudiv_Windows_Verify_Key_Pin"),
             XOV_KEY("Vorudiv_Windows_Verify_Key_Pin_Std")},
            {XOV_KEY("Vorudiv_Windows_View_Key_Info"),
             XOV_KEY("Vorudiv_Windows_View_Key_Info_Std")},
            {XOV_KEY("Certificate_Windows_Clear_Key"),
             XOV_KEY("Certificate_Windows_Clear_Key_Std")},
            {XOV_KEY("MivraTools_Windows_Select_Key"),
             XOV_KEY("MivraTools_Windows_Select_Key_Std")},
            {XOV_KEY("STR_ID_U_SHIELD"), XOV_KEY("STR_ID_U_SHIELD_Std")},
            {XOV_KEY("MivraTools_Windows_Key_Box"), XOV_KEY("MivraTools_Windows_Key_Box_Std")},
            {XOV_KEY("MivraTools_Windows_Key_Box_Desc"),
             XOV_KEY("MivraTools_Windows_Key_Box_Desc_Std")},
            {XOV_KEY("MivraTools_Windows_Cert_Table"),
             XOV_KEY("MivraTools_Windows_Cert_Table_Std")},
            {XOV_KEY("MivraTools_Windows_Cert_Table_Desc"),
             XOV_KEY("MivraTools_Windows_Cert_Table_Desc_Std")},
            {XOV_KEY("MivraTools_Windows_Refresh_Desc"),
             XOV_KEY("MivraTools_Windows_Refresh_Desc_Std")},
            {XOV_KEY("Certificate_Windows_Delete_Cert_Desc"),
             XOV_KEY("Certificate_Windows_Delete_Cert_Desc_Std")},
            {XOV_KEY("Vorudiv_Windows_Verify_Key_Pin_Desc"),
             XOV_KEY("Vorudiv_Windows_Verify_Key_Pin_Desc_Std")},
            {XOV_KEY("Vorudiv_Windows_Change_Password_Desc"),
             XOV_KEY("Vorudiv_Windows_Change_Password_Desc_Std")},
            {XOV_KEY("InitPin_Windows_Caption_Desc"), XOV_KEY("InitPin_Windows_Caption_Desc_Std")},
            {XOV_KEY("Vorudiv_Windows_Change_Label_Desc"),
             XOV_KEY("Vorudiv_Windows_Change_Label_Desc_Std")},
            {XOV_KEY("Vorudiv_Windows_View_Key_Info_Desc"),
             XOV_KEY("Vorudiv_Windows_View_Key_Info_Desc_Std")},
            {XOV_KEY("Certificate_Windows_Clear_Key_Desc"),
             XOV_KEY("Certificate_Windows_Clear_Key_Desc_Std")},
            {XOV_KEY("Vorudiv_Windows_State_Check_Desc"),
             XOV_KEY("Vorudiv_Windows_State_Check_Desc_Std")},
            {XOV_KEY("Vorudiv_Windows_CHECK_Desc"), XOV_KEY("Vorudiv_Windows_CHECK_Desc_Std")},
            {XOV_KEY("STR_ID_KEYLIST_UNREADABLE"), XOV_KEY("STR_ID_KEYLIST_UNREADABLE_Std")},
            {XOV_KEY("PinBlocked"), XOV_KEY("PinBlocked_Std")},
            {XOV_KEY("InitPin_Windows_Prompt"), XOV_KEY("InitPin_Windows_Prompt_Std")},
            {XOV_KEY("UnblockPin_Key_Title"), XOV_KEY("UnblockPin_Key_Title_Std")},
            {XOV_KEY("UnblockPin_Key_Desc"), XOV_KEY("UnblockPin_Key_Desc_Std")},
            {XOV_KEY("UnblockPin_Prompt"), XOV_KEY("UnblockPin_Prompt_Std")},
            {XOV_KEY("UnblockPin_Officer_Pin_Desc"), XOV_KEY("UnblockPin_Officer_Pin_Desc_Std")},
            {XOV_KEY("UnblockPin_New_Pin_Desc"), XOV_KEY("UnblockPin_New_Pin_Desc_Std")},
            {XOV_KEY("UnblockPin_Err_New_Pin_Refused"),
             XOV_KEY("UnblockPin_Err_New_Pin_Refused_Std")},
            {XOV_KEY("UnblockPin_Officer_Blocked"), XOV_KEY("UnblockPin_Officer_Blocked_Std")},
            {XOV_KEY("UnblockPin_Failed"), XOV_KEY("UnblockPin_Failed_Std")},
            {XOV_KEY("FirstPin_Prompt"), XOV_KEY("FirstPin_Prompt_Std")},
            {XOV_KEY("FirstPin_Key_Desc"), XOV_KEY("FirstPin_Key_Desc_Std")},
            {XOV_KEY("FirstPin_OK_Desc"), XOV_KEY("FirstPin_OK_Desc_Std")},
            {XOV_KEY("FirstPin_Officer_Blocked"), XOV_KEY("FirstPin_Officer_Blocked_Std")},
            {XOV_KEY("FirstPin_Failed"), XOV_KEY("FirstPin_Failed_Std")},
            {XOV_KEY("STR_ID_C_DELCERT_WARNING_1"), XOV_KEY("STR_ID_C_DELCERT_WARNING_1_Std")},
            {XOV_KEY("STR_ID_C_DELCERT_OK_Desc"), XOV_KEY("STR_ID_C_DELCERT_OK_Desc_Std")},
            {XOV_KEY("STR_ID_CERT_EXPIRED"), XOV_KEY("STR_ID_CERT_EXPIRED_Std")},
            {XOV_KEY("STR_ID_CERT_EXPIRING"), XOV_KEY("STR_ID_CERT_EXPIRING_Std")},
            {XOV_KEY("STR_ID_CERT_EXPIRING_IN"), XOV_KEY("STR_ID_CERT_EXPIRING_IN_Std")},
            {XOV_KEY("U_Windows_Caption"), XOV_KEY("U_Windows_Caption_Std")},
            {XOV_KEY("U_Windows_Key_Label_Desc"), XOV_KEY("U_Windows_Key_Label_Desc_Std")},
            {XOV_KEY("U_Windows_Serial_Number_Desc"), XOV_KEY("U_Windows_Serial_Number_Desc_Std")},
            {XOV_KEY("U_Windows_Capacity_Desc"), XOV_KEY("U_Windows_Capacity_Desc_Std")},
            {XOV_KEY("U_Windows_Pin_Retry_Count_Desc"),
             XOV_KEY("U_Windows_Pin_Retry_Count_Desc_Std")},
            {XOV_KEY("Dlg_SysCheck_PinBlocked"), XOV_KEY("Dlg_SysCheck_PinBlocked_Std")},
            {XOV_KEY("KeyCheck_Caption"), XOV_KEY("KeyCheck_Caption_Std")},
            {XOV_KEY("KeyCheck_Key_Desc"), XOV_KEY("KeyCheck_Key_Desc_Std")},
            {XOV_KEY("KeyCheck_Table_Desc"), XOV_KEY("KeyCheck_Table_Desc_Std")},
            {XOV_KEY("KeyCheck_Item_Connection"), XOV_KEY("KeyCheck_Item_Connection_Std")},
            {XOV_KEY("KeyCheck_Item_Pin"), XOV_KEY("KeyCheck_Item_Pin_Std")},
            {XOV_KEY("KeyCheck_Answers"), XOV_KEY("KeyCheck_Answers_Std")},
            {XOV_KEY("KeyCheck_No_Answer"), XOV_KEY("KeyCheck_No_Answer_Std")},
            {XOV_KEY("KeyCheck_No_Answer_Do"), XOV_KEY("KeyCheck_No_Answer_Do_Std")},
            {XOV_KEY("KeyCheck_Pin_Blocked_Unblock"), XOV_KEY("KeyCheck_Pin_Blocked_Unblock_Std")},
            {XOV_KEY("KeyCheck_Pin_Blocked_Bank"), XOV_KEY("KeyCheck_Pin_Blocked_Bank_Std")},
            {XOV_KEY("KeyCheck_Cert_Expired_Do"), XOV_KEY("KeyCheck_Cert_Expired_Do_Std")},
            {XOV_KEY("KeyCheck_Cert_Expiring_Do"), XOV_KEY("KeyCheck_Cert_Expiring_Do_Std")},
            {XOV_KEY("KeyCheck_Cert_Not_Yet_Valid_Do"),
             XOV_KEY("KeyCheck_Cert_Not_Yet_Valid_Do_Std")},
            {XOV_KEY("KeyCheck_No_Certs"), XOV_KEY("KeyCheck_No_Certs_Std")},
            {XOV_KEY("KeyCheck_No_Certs_Do"), XOV_KEY("KeyCheck_No_Certs_Do_Std")},
            {XOV_KEY("KeyCheck_Key_Pairs_Do"), XOV_KEY("KeyCheck_Key_Pairs_Do_Std")},
            {XOV_KEY("STR_CHECK_LIST_ITEM5"), XOV_KEY("KeyCheck_Item_Connection_Std")},
            {XOV_KEY("STR_ID_KEYLIST_REFUSED"), XOV_KEY("STR_ID_KEYLIST_REFUSED_Std")},
            {XOV_KEY("KeyBox_Choose"), XOV_KEY("KeyBox_Choose_Std")},
            {XOV_KEY("Delete_Last_Cert"), XOV_KEY("Delete_Last_Cert_Std")},
            {XOV_KEY("STR_ID_C_DEL_CORKEY"), XOV_KEY("STR_ID_C_DEL_CORKEY_Std")},
            {XOV_KEY("KeyLeft_Unfinished"), XOV_KEY("KeyLeft_Unfinished_Std")},
            {XOV_KEY("PinBlocked_Unblock"), XOV_KEY("PinBlocked_Unblock_Std")},
            {XOV_KEY("KeyCheck_Labels_Shared_Do"), XOV_KEY("KeyCheck_Labels_Shared_Do_Std")},
            {XOV_KEY("KeyBox_PlugIn"), XOV_KEY("KeyBox_PlugIn_Std")},
            {XOV_KEY("Dlg_SysCheck_value3"), XOV_KEY("Dlg_SysCheck_value3_Std")},
            {XOV_KEY("Dlg_SysCheck_NoKey"), XOV_KEY("Dlg_SysCheck_NoKey_Std")},
            {XOV_KEY("Dlg_SysCheck_No_Browser"), XOV_KEY("Dlg_SysCheck_No_Browser_Std")},
            {XOV_KEY("WebLogin_Ready"), XOV_KEY("WebLogin_Ready_Std")},
            {XOV_KEY("WebLogin_Added"), XOV_KEY("WebLogin_Added_Std")},
            {XOV_KEY("WebLogin_Removed"), XOV_KEY("WebLogin_Removed_Std")},
            {XOV_KEY("WebLogin_Not_There"), XOV_KEY("WebLogin_Not_There_Std")},
            {XOV_KEY("WebLogin_P11Kit_Ready"), XOV_KEY("WebLogin_P11Kit_Ready_Std")},
            {XOV_KEY("WebLogin_P11Kit_Missing"), XOV_KEY("WebLogin_P11Kit_Missing_Std")},
            {XOV_KEY("WebLogin_Tls13_Missing"), XOV_KEY("WebLogin_Tls13_Missing_Std")},
            {XOV_KEY("WebLogin_Tls13_No_Key"), XOV_KEY("WebLogin_Tls13_No_Key_Std")},
            {XOV_KEY("WebLogin_Set_Up_Desc"), XOV_KEY("WebLogin_Set_Up_Desc_Std")},
            {XOV_KEY("Vorudiv_Windows_Quick_login_Desc"), XOV_KEY("Unsupported_QuickLogin")},
            {XOV_KEY("MivraTools_Windows_Repair_Desc"), XOV_KEY("Unsupported_Repair")},
            {XOV_KEY("MivraTools_Windows_Repair"), XOV_KEY("MivraTools_Windows_Repair_Std")},
            {XOV_KEY("Menu_Repair"), XOV_KEY("Menu_Repair_Std")},
        };
        QHash<QString, QString> built;
        for (const auto& [maker, anyToken] : pairs) {
            // The array holds plain pointers; each is copied into a QString here, so lookups
            // compare the characters and not the addresses. An insert replaces the value of a key
            // already present: were a left-hand key listed twice, the later pair would win
            // silently.
            built.insert(QLatin1String(maker), QLatin1String(anyToken));
        }
        return built;
    }();
    return twins;
}

}  // namespace

// Under a standard service "PinBlocked" gives "PinBlocked_Std"; under another it comes back as
// "PinBlocked". The swap is a single step, and no right-hand key of the table also stands on the
// left, so passing an already swapped key through again leaves it as it is.
QString TokenWords::keyFor(const QString& key) {
    if (!ITokenService::Current().IsStandard()) {
        return key;
    }
    // The key is its own default: one without a pair, or an empty one, comes back as given and not
    // as an empty string. The match is exact, including upper and lower case, so a misspelt key is
    // not reported here but simply passed on.
    return Twins().value(key, key);
}

// The language plays no part in choosing the key, so each twin needs a text in every language
// offered. Code that asks XOVLocalized directly skips the swap and gets the first wording whatever
// the service.
QString TokenWords::localizedStringForKey(const QString& key, const QString& lang) {
    return XOVLocalized::localizedStringForKey(keyFor(key), lang);
}
