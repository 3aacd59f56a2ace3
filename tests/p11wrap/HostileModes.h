// A module that answers the way a broken or hostile one does, where the test asks for it:
//   UKEY_P11WRAP_NULL   comma-separated functions whose entries the list leaves NULL
//   UKEY_P11WRAP_INIT   "hang": C_Initialize never returns; a number: the CK_RV it answers
//   UKEY_P11WRAP_SLOTS  the slot count C_GetSlotList reports, whatever the module has
//   UKEY_P11WRAP_KEEP   "1": C_DestroyObject answers CKR_OK and the object stays
#pragma once

#include <optional>

#include "contract/Pkcs11.h"

class HostileModes {
public:
    // Empties the entries UKEY_P11WRAP_NULL names.
    static void ApplyNullEntries(CK_FUNCTION_LIST& list);
    // The answer instead of the module's, or nullopt to let the call go on to it.
    static std::optional<CK_RV> Initialize();
    static std::optional<CK_RV> GetSlotList(CK_SLOT_ID_PTR slots, CK_ULONG_PTR count);
    static std::optional<CK_RV> DestroyObject();
};
