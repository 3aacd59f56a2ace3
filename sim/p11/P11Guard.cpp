/*
 * Runs each entry body under the module lock and turns what it throws into a return code. run adds
 * the initialisation check inside the body given to runUninitialised, so that check is made under
 * the lock and its exception is translated too.
 */
#include "sim/p11/P11Guard.h"

#include <new>

#include "sim/p11/P11Error.h"
#include "sim/p11/P11Module.h"
#include "sim/store/StoreError.h"

namespace ukeysim::p11 {

namespace {

CK_RV rvOfStoreError(const StoreError& error) {
    switch (error.kind()) {
        // A key file that is gone is reported as a key that was pulled out.
        case StoreError::Kind::NotFound:
            return CKR_DEVICE_REMOVED;
        case StoreError::Kind::BadInput:
            return CKR_ATTRIBUTE_VALUE_INVALID;
        default:
            return CKR_DEVICE_ERROR;
    }
}

}  // namespace

CK_RV P11Guard::runUninitialised(const std::function<CK_RV()>& body) noexcept {
    try {
        // Held until the body has returned. The mutex is not recursive, so a body must not call
        // another guarded entry.
        const auto lock = P11Module::instance().lock();
        return body();
    } catch (const P11Error& error) {
        return error.rv();
    } catch (const StoreError& error) {
        return rvOfStoreError(error);
    } catch (const std::bad_alloc&) {
        return CKR_HOST_MEMORY;
    } catch (...) {
        return CKR_GENERAL_ERROR;
    }
}

CK_RV P11Guard::run(const std::function<CK_RV()>& body) noexcept {
    return runUninitialised([&body] {
        P11Module::instance().requireInitialised();
        return body();
    });
}

}  // namespace ukeysim::p11
