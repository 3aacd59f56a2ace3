// The standard's name of a PKCS#11 result ("CKR_GENERAL_ERROR"), for messages that name what
// a module answered; an unknown value as its number.
#pragma once

#include <string>

#include "contract/Pkcs11.h"

std::string P11ResultName(CK_RV rv);
