// General, slot, session and login entry points.
#include "sim/p11/P11Export.h"
#include "sim/p11/P11Guard.h"
#include "sim/p11/P11Module.h"
#include "sim/p11/P11SessionCalls.h"
#include "sim/p11/P11SlotCalls.h"
#include "sim/p11/P11SlotEvents.h"

using ukeysim::p11::P11Guard;
using ukeysim::p11::P11Module;
using ukeysim::p11::P11SessionCalls;
using ukeysim::p11::P11SlotCalls;
using ukeysim::p11::P11SlotEvents;

// Must use runUninitialised: run would throw CKR_CRYPTOKI_NOT_INITIALIZED before the store could
// ever be created. A second call still gets through the guard, and initialise then answers
// CKR_CRYPTOKI_ALREADY_INITIALIZED if its arguments are valid.
P11_EXPORT CK_RV C_Initialize(CK_VOID_PTR initArgs) {
    return P11Guard::runUninitialised([&] { return P11Module::instance().initialise(initArgs); });
}

// Going through run means that a second C_Finalize in a row gets CKR_CRYPTOKI_NOT_INITIALIZED. The
// lock also keeps other guarded entries from being halfway through a call while the tables are
// emptied.
P11_EXPORT CK_RV C_Finalize(CK_VOID_PTR reserved) {
    return P11Guard::run([&] { return P11Module::instance().finalise(reserved); });
}

// getInfo is static and takes no module, yet the guard still makes the call fail before
// C_Initialize.
P11_EXPORT CK_RV C_GetInfo(CK_INFO_PTR info) {
    return P11Guard::run([&] { return P11SlotCalls::getInfo(info); });
}

// slotCount is both input and output in the standard: the capacity of slots going in, the number
// of slots coming out. A null slots pointer asks for the number alone, so both pointers are passed
// on as given.
P11_EXPORT CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR slots,
                               CK_ULONG_PTR slotCount) {
    return P11Guard::run([&] {
        return P11SlotCalls(P11Module::instance()).getSlotList(tokenPresent, slots, slotCount);
    });
}

P11_EXPORT CK_RV C_GetSlotInfo(CK_SLOT_ID slotId, CK_SLOT_INFO_PTR info) {
    return P11Guard::run(
        [&] { return P11SlotCalls(P11Module::instance()).getSlotInfo(slotId, info); });
}

P11_EXPORT CK_RV C_GetTokenInfo(CK_SLOT_ID slotId, CK_TOKEN_INFO_PTR info) {
    return P11Guard::run(
        [&] { return P11SlotCalls(P11Module::instance()).getTokenInfo(slotId, info); });
}

P11_EXPORT CK_RV C_GetMechanismList(CK_SLOT_ID slotId, CK_MECHANISM_TYPE_PTR mechanisms,
                                    CK_ULONG_PTR mechanismCount) {
    return P11Guard::run([&] {
        return P11SlotCalls(P11Module::instance())
            .getMechanismList(slotId, mechanisms, mechanismCount);
    });
}

P11_EXPORT CK_RV C_GetMechanismInfo(CK_SLOT_ID slotId, CK_MECHANISM_TYPE type,
                                    CK_MECHANISM_INFO_PTR info) {
    return P11Guard::run(
        [&] { return P11SlotCalls(P11Module::instance()).getMechanismInfo(slotId, type, info); });
}

// The application pointer and the notify callback are left unnamed and dropped here, so the
// session cannot call back into the application through them.
P11_EXPORT CK_RV C_OpenSession(CK_SLOT_ID slotId, CK_FLAGS flags, CK_VOID_PTR /*application*/,
                               CK_NOTIFY /*notify*/, CK_SESSION_HANDLE_PTR session) {
    return P11Guard::run(
        [&] { return P11SessionCalls(P11Module::instance()).openSession(slotId, flags, session); });
}

P11_EXPORT CK_RV C_CloseSession(CK_SESSION_HANDLE session) {
    return P11Guard::run(
        [&] { return P11SessionCalls(P11Module::instance()).closeSession(session); });
}

// Takes a slot and not a session handle, so it concerns the sessions of one slot; C_Finalize is
// what empties the whole session table.
P11_EXPORT CK_RV C_CloseAllSessions(CK_SLOT_ID slotId) {
    return P11Guard::run(
        [&] { return P11SessionCalls(P11Module::instance()).closeAllSessions(slotId); });
}

P11_EXPORT CK_RV C_GetSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info) {
    return P11Guard::run(
        [&] { return P11SessionCalls(P11Module::instance()).getSessionInfo(session, info); });
}

// The PIN comes with an explicit length and need not end in a zero byte, so pin and pinLength must
// travel together.
P11_EXPORT CK_RV C_Login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin,
                         CK_ULONG pinLength) {
    return P11Guard::run([&] {
        return P11SessionCalls(P11Module::instance()).login(session, userType, pin, pinLength);
    });
}

P11_EXPORT CK_RV C_Logout(CK_SESSION_HANDLE session) {
    return P11Guard::run([&] { return P11SessionCalls(P11Module::instance()).logout(session); });
}

// The two PINs have the same types, so swapping the old and new pairs would compile without a
// warning.
P11_EXPORT CK_RV C_SetPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength,
                          CK_UTF8CHAR_PTR newPin, CK_ULONG newLength) {
    return P11Guard::run([&] {
        return P11SessionCalls(P11Module::instance())
            .setPin(session, oldPin, oldLength, newPin, newLength);
    });
}

P11_EXPORT CK_RV C_InitPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pinLength) {
    return P11Guard::run(
        [&] { return P11SessionCalls(P11Module::instance()).initPin(session, pin, pinLength); });
}

P11_EXPORT CK_RV C_GetFunctionStatus(CK_SESSION_HANDLE session) {
    return P11Guard::run(
        [&] { return P11SessionCalls(P11Module::instance()).functionStatus(session); });
}

// Answers through functionStatus just like C_GetFunctionStatus, so a change there alters both
// entries.
P11_EXPORT CK_RV C_CancelFunction(CK_SESSION_HANDLE session) {
    return P11Guard::run(
        [&] { return P11SessionCalls(P11Module::instance()).functionStatus(session); });
}

// Deliberately outside P11Guard, which holds the module lock for the whole body: a blocking wait
// under it would stall every guarded entry, including the C_Finalize that ends waits. The guard's
// initialisation check and its translation of exceptions do not apply here either, so whatever is
// needed of them belongs inside wait.
P11_EXPORT CK_RV C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved) {
    return P11SlotEvents::wait(flags, slot, reserved);
}
