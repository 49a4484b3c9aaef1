#include "FiniteArguments.h"

#include <cmath>

namespace {

// The function description of a member, released by the type information.
class FuncDescOf {
public:
    FuncDescOf(ITypeInfo* info, UINT index) : info_(info)
    {
        if (FAILED(info_->GetFuncDesc(index, &desc_))) desc_ = nullptr;
    }
    ~FuncDescOf()
    {
        if (desc_) info_->ReleaseFuncDesc(desc_);
    }
    FuncDescOf(const FuncDescOf&) = delete;
    FuncDescOf& operator=(const FuncDescOf&) = delete;
    const FUNCDESC* get() const { return desc_; }

private:
    ITypeInfo* info_;
    FUNCDESC* desc_ = nullptr;
};

bool IsIntegerType(const TYPEDESC& type)
{
    switch (type.vt) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_INT:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_UINT:
        case VT_BOOL:
        // The interfaces' only user-defined parameter types are enumerations.
        case VT_USERDEFINED: return true;
        default: return false;
    }
}

bool IsNonFinite(const VARIANT& argument)
{
    const VARTYPE vt = V_VT(&argument);
    switch (vt) {
        case VT_R8: return !std::isfinite(V_R8(&argument));
        case VT_R4: return !std::isfinite(V_R4(&argument));
        case VT_R8 | VT_BYREF: return V_R8REF(&argument) && !std::isfinite(*V_R8REF(&argument));
        case VT_R4 | VT_BYREF: return V_R4REF(&argument) && !std::isfinite(*V_R4REF(&argument));
        case VT_VARIANT | VT_BYREF:
            return V_VARIANTREF(&argument) &&
                   V_VT(V_VARIANTREF(&argument)) != (VT_VARIANT | VT_BYREF) &&
                   IsNonFinite(*V_VARIANTREF(&argument));
        default: return false;
    }
}

// Which parameter of the member the argument at rgvarg[index] is bound to;
// -1 when none.
int ParameterOf(const DISPPARAMS& params, UINT index, const FUNCDESC& desc)
{
    if (index < params.cNamedArgs) {
        const DISPID named = params.rgdispidNamedArgs[index];
        // A property's new value is its last parameter.
        if (named == DISPID_PROPERTYPUT) return desc.cParams - 1;
        return named >= 0 && named < desc.cParams ? static_cast<int>(named) : -1;
    }
    // Positional arguments come in reverse order after the named ones.
    const UINT position = params.cArgs - 1 - index;
    return position < static_cast<UINT>(desc.cParams) ? static_cast<int>(position) : -1;
}

} // namespace

HRESULT RefuseNonFiniteIntegers(ITypeInfo* typeInfo, DISPID dispId, WORD flags,
                                const DISPPARAMS* params, UINT* argumentError)
{
    if (!typeInfo || !params || params->cArgs == 0 || !params->rgvarg) return S_OK;
    if (params->cNamedArgs > 0 && !params->rgdispidNamedArgs) return S_OK;
    TYPEATTR* attributes = nullptr;
    if (FAILED(typeInfo->GetTypeAttr(&attributes))) return S_OK;
    const UINT functions = attributes->cFuncs;
    typeInfo->ReleaseTypeAttr(attributes);

    for (UINT f = 0; f < functions; ++f) {
        FuncDescOf desc(typeInfo, f);
        const FUNCDESC* fd = desc.get();
        // A property has a get and a put under one identifier: the call's
        // flags say which is meant.
        if (!fd || fd->memid != dispId || !(fd->invkind & flags)) continue;
        for (UINT i = 0; i < params->cArgs; ++i) {
            const int parameter = ParameterOf(*params, i, *fd);
            if (parameter < 0) continue;
            if (!IsIntegerType(fd->lprgelemdescParam[parameter].tdesc)) continue;
            if (!IsNonFinite(params->rgvarg[i])) continue;
            if (argumentError) *argumentError = i;
            return DISP_E_OVERFLOW;
        }
        return S_OK;
    }
    return S_OK;
}
