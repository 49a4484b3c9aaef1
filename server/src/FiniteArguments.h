#pragma once
// A late-bound call's floating-point arguments checked before the automation
// runtime converts them to the member's integer parameters.
//
// A script number that is not a number (JScript's parseFloat("")) or is
// infinite has no integer value. Wine's conversion turns NaN into the
// largest long without an error, which would reach the register as
// 2,147,483,647 (a payment of 21,474,836.47); Windows refuses it. Refusing
// it here, once for every member, gives the script the error of an overflow
// whatever the runtime does.

#include <windows.h>
#include <oleauto.h>

// S_OK when every argument bound to an integer parameter (long, short,
// byte, VARIANT_BOOL or an enumeration) is finite or not floating-point at
// all; otherwise DISP_E_OVERFLOW with *argumentError (when given) the
// argument's index in params->rgvarg. Members the type information does not
// describe are left to DispInvoke, which reports them.
HRESULT RefuseNonFiniteIntegers(ITypeInfo* typeInfo, DISPID dispId, WORD flags,
                                const DISPPARAMS* params, UINT* argumentError);
