// The type library embedded in VUDAdaza.dll, compared entry by entry with
// the published contract: early-bound clients depend on the member order,
// late-bound ones on the DISPIDs, both on the parameter types.

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ServerLibrary.h"
#include "UniqueBstr.h"
#include "UniqueComRef.h"
#include "VudadazaTlb.h"

namespace {

// Uses the stored length instead of searching for a terminator. A null BSTR counts as an empty
// string by convention, so absent and empty documentation compare equal to L"". The caller still
// owns the BSTR.
std::wstring Text(BSTR value)
{
    return value ? std::wstring(value, SysStringLen(value)) : std::wstring();
}

// Only for failure messages and traces: every character from 0x80 up becomes '?', so Cyrillic text
// keeps its length but not its content.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The registry form takes 38 characters, braces and hyphens included, plus the terminator, so 40
// are enough. StringFromGUID2 writes upper-case digits, which is why the expected texts in the
// tables must be upper case too.
std::wstring GuidText(REFGUID guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

class TypeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // REGKIND_NONE reads the library from the DLL without registering it. The tests therefore
        // leave the registry alone and do not depend on an earlier registration.
        ASSERT_EQ(LoadTypeLibEx(ServerPath().c_str(), REGKIND_NONE, library.put()), S_OK);
    }

    // A helper that returns a value cannot use the ASSERT macros, which return nothing. A failure
    // is recorded here and an empty reference goes back, so the caller has to test it before use.
    UniqueComRef<ITypeInfo> Entry(UINT index)
    {
        UniqueComRef<ITypeInfo> info;
        EXPECT_EQ(library->GetTypeInfo(index, info.put()), S_OK);
        return info;
    }

    // Finds an entry by its exact, case-sensitive name, whatever its position. As in Entry, a miss
    // is only recorded and gives an empty reference.
    UniqueComRef<ITypeInfo> Named(const wchar_t* name)
    {
        UniqueComRef<ITypeInfo> info;
        const UINT count = library->GetTypeInfoCount();
        for (UINT i = 0; i < count; ++i) {
            // Declared inside the loop so that each name is freed before the next one is fetched.
            UniqueBstr entryName;
            library->GetDocumentation(i, entryName.put(), nullptr, nullptr, nullptr);
            if (Text(entryName.get()) == name) library->GetTypeInfo(i, info.put());
        }
        EXPECT_TRUE(info) << Narrow(name) << " not in the library";
        return info;
    }

    // GoogleTest builds a new fixture object for each test, so every test works on a library it
    // loaded itself.
    UniqueComRef<ITypeLib> library;
};

// Attributes of one type entry, released with it.
class TypeAttributes {
public:
    // Keeps the bare pointer without AddRef, so the ITypeInfo must outlive this object. If
    // GetTypeAttr fails, attributes stays null and the destructor releases nothing.
    explicit TypeAttributes(ITypeInfo* info) : info(info) { info->GetTypeAttr(&attributes); }
    ~TypeAttributes()
    {
        if (attributes) info->ReleaseTypeAttr(attributes);
    }
    // A copy would hold the same TYPEATTR, and the two destructors would release it twice.
    TypeAttributes(const TypeAttributes&) = delete;
    TypeAttributes& operator=(const TypeAttributes&) = delete;
    const TYPEATTR* operator->() const { return attributes; }

private:
    ITypeInfo* info;
    TYPEATTR* attributes = nullptr;
};

// Spells a type as the expected rows do. The owner is needed because an hreftype has a meaning
// only within the type info that it came from.
std::wstring TypeText(ITypeInfo* owner, const TYPEDESC& type)
{
    switch (type.vt) {
        case VT_I4: return L"long";
        case VT_BOOL: return L"VARIANT_BOOL";
        case VT_BSTR: return L"BSTR";
        case VT_HRESULT: return L"HRESULT";
        // Each pointer level adds one star after the type it points to. For the Taxes property two
        // VT_PTR levels around a user-defined type give ITaxes, then ITaxes*, then ITaxes**.
        case VT_PTR: return TypeText(owner, *type.lptdesc) + L"*";
        case VT_USERDEFINED: {
            UniqueComRef<ITypeInfo> referenced;
            UniqueBstr name;
            // If the reference cannot be resolved, name stays null and the result is empty, so the
            // comparison with the expected row fails instead of the test crashing.
            if (SUCCEEDED(owner->GetRefTypeInfo(type.hreftype, referenced.put()))) {
                referenced->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
            }
            return Text(name.get());
        }
        // A type without a spelling of its own shows its number, for example vt2 for VT_I2, so an
        // unexpected type can be read from the failure message.
        default: return L"vt" + std::to_wstring(type.vt);
    }
}

// Joins the flags in a fixed order, whatever their bit values, and appends a default without a
// comma. An optional VARIANT_BOOL input whose default is false gives in,optional=0.
std::wstring ParameterFlags(const PARAMDESC& parameter)
{
    std::wstring text;
    auto add = [&](USHORT flag, const wchar_t* name) {
        if (!(parameter.wParamFlags & flag)) return;
        if (!text.empty()) text += L",";
        text += name;
    };
    add(PARAMFLAG_FIN, L"in");
    add(PARAMFLAG_FOUT, L"out");
    add(PARAMFLAG_FRETVAL, L"retval");
    add(PARAMFLAG_FOPT, L"optional");
    // pparamdescex has a meaning only when the default flag is set, so the flag is tested before
    // the pointer.
    if ((parameter.wParamFlags & PARAMFLAG_FHASDEFAULT) && parameter.pparamdescex) {
        const VARIANT& value = parameter.pparamdescex->varDefaultValue;
        if (V_VT(&value) == VT_BSTR) {
            // String defaults are quoted so that an empty one still shows, as in optional="".
            // Without the quotes it would end in a bare equals sign.
            text += L"=\"" + Text(V_BSTR(&value)) + L"\"";
        } else {
            VARIANT asLong;
            VariantInit(&asLong);
            // Brings defaults of other types to one numeric form. A VARIANT_BOOL default of false
            // becomes 0, and true would become -1.
            VariantChangeType(&asLong, const_cast<VARIANT*>(&value), 0, VT_I4);
            text += L"=" + std::to_wstring(V_I4(&asLong));
        }
    }
    return text;
}

// One member as "kind dispid name(type name [flags], ...)", a form that a
// failure message shows next to the expected row.
// GetNames answers by DISPID, so a put accessor that shares its DISPID
// with a get accessor shows the get's parameter names: `ownNames` is false
// for those.
std::wstring MemberText(ITypeInfo* info, const FUNCDESC& function, bool ownNames)
{
    // Element 0 receives the member's own name and element i + 1 the name of parameter i. Sixteen
    // places leave room for fifteen parameters; the longest expected member has six.
    BSTR names[16] = {};
    UINT count = 0;
    info->GetNames(function.memid, names, 16, &count);
    std::wstring text;
    switch (function.invkind) {
        case INVOKE_PROPERTYGET: text = L"get "; break;
        case INVOKE_PROPERTYPUT: text = L"put "; break;
        // Whatever is neither a get nor a put is written as a method, so a by-reference put would
        // show up as a mismatch.
        default: text = L"method "; break;
    }
    text += std::to_wstring(function.memid) + L" " + Text(names[0]) + L"(";
    for (SHORT i = 0; i < function.cParams; ++i) {
        const ELEMDESC& parameter = function.lprgelemdescParam[i];
        if (i) text += L", ";
        text += TypeText(info, parameter.tdesc);
        // count tells how many names GetNames delivered. A put-only property delivers just its own
        // name, so 1 < 1 is false and the parameter is shown by type alone, as in "put 21
        // HeadText(BSTR [in])".
        if (ownNames && static_cast<UINT>(i + 1) < count && names[i + 1])
            text += L" " + Text(names[i + 1]);
        text += L" [" + ParameterFlags(parameter.paramdesc) + L"]";
    }
    text += L")";
    // GetNames hands over the ownership of the strings, and only the first count elements were
    // filled.
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    return text;
}

// The vtable form of an interface: for a dual one its interface half.
UniqueComRef<ITypeInfo> VtableForm(ITypeInfo* info)
{
    // Uses the caller's info until the function returns, so the caller has to keep its reference
    // for the whole call.
    TypeAttributes attributes(info);
    UniqueComRef<ITypeInfo> form;
    if (attributes->typekind == TKIND_DISPATCH) {
        HREFTYPE reference = 0;
        // For a dual interface the index -1 asks for the other half of the pair. That half lists
        // the HRESULT return types and the retval parameters, which the dispatch half presents in
        // a different way.
        EXPECT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference), S_OK);
        EXPECT_EQ(info->GetRefTypeInfo(reference, form.put()), S_OK);
    } else {
        // The result releases a reference of its own, so one is added here. This lets callers pass
        // a temporary such as Named(name).get() and keep the result after the temporary is gone.
        info->AddRef();
        form.reset(info);
    }
    return form;
}

// One expected library entry. Its position in kEntries is part of the expectation, because rows
// are matched by index and not by name.
struct EntryRow {
    TYPEKIND kind;
    const wchar_t* name;
    const wchar_t* guid;
    WORD flags;
    const wchar_t* helpString;
};

// The three flags are 0x40, 0x100 and 0x1000, together 0x1140. The type attributes of the dispatch
// half alone do not show all of them, so EntriesInTheirOrder gathers them from both halves.
constexpr WORD kDual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

// Interfaces, enumerations and coclasses are mixed because the rows follow the library's own
// order. An empty help string also stands for an entry without one. The Cyrillic text is written
// with escapes, so it does not depend on the encoding of the source file.
const EntryRow kEntries[] = {
    {TKIND_DISPATCH, L"IFiscalPrinter", L"{0491F60B-6A47-4203-8739-415B2E8FAEB7}", kDual,
     L"Dispatch interface for FiscalPrinter Object"},
    {TKIND_INTERFACE, L"IFiscalPrinterIO", L"{165ECB31-6839-42B8-989E-FB68A57F3B2D}",
     TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FHIDDEN, L""},
    {TKIND_ENUM, L"TavroTaxType", L"{0EDAA8E5-D09E-4CEF-AB69-2503036C945B}", 0,
     L"\u0422\u0438\u043f\u044b \u043d\u0430\u043b\u043e\u0433\u043e\u0432\u044b\u0445 "
     L"\u0441\u0442\u0430\u0432\u043e\u043a"},
    {TKIND_ENUM, L"TavroError", L"{706FBEAA-034E-4E6D-9349-8A65C3C5A327}", 0, L""},
    {TKIND_ENUM, L"TavroPaymentType", L"{1FD2713B-0477-4A42-8188-823F90FD2450}", 0, L""},
    {TKIND_DISPATCH, L"ITaxes", L"{0C6E894D-7651-403E-A089-F23A7D1EB445}", kDual,
     L"Dispatch interface for Taxes Object"},
    {TKIND_INTERFACE, L"IFiscalPrinterObjCtl", L"{25B12C07-8FF6-4041-9A2E-BCFBA6588DC3}",
     TYPEFLAG_FOLEAUTOMATION, L""},
    {TKIND_COCLASS, L"Taxes", L"{EB3651D2-E1C2-46F0-84DF-00825728D669}", 0, L"Taxes Object"},
    {TKIND_COCLASS, L"FiscalPrinter", L"{9A37F528-0C3A-479D-B335-D6801B6FF9DC}",
     TYPEFLAG_FCANCREATE, L"FiscalPrinter Object"},
    {TKIND_DISPATCH, L"IDayRegisters", L"{DD5F3C59-2E92-406B-832D-B7A225416504}", kDual,
     L"Dispatch interface for DayRegisters Object"},
    {TKIND_COCLASS, L"DayRegisters", L"{1C6D015E-C0AE-4C12-B7A9-B1C27B028B5C}", TYPEFLAG_FCANCREATE,
     L"DayRegisters Object"},
    {TKIND_ENUM, L"TavroStatusFlags", L"{82988BA7-DDA9-4793-B552-F88F66E38E9F}", 0, L""},
    {TKIND_ENUM, L"TavroDiscountType", L"{6ED81247-098F-420E-A1BE-3CA5EA4AE00C}", 0, L""},
};

TEST_F(TypeLibraryTest, LibraryAttributes)
{
    TLIBATTR* attributes = nullptr;
    // Fatal, because everything below reads through this pointer. The block belongs to the library
    // and goes back through ReleaseTLibAttr once the checks are done.
    ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
    EXPECT_EQ(GuidText(attributes->guid), L"{80859097-CEDB-4891-8AE6-E5F5E8BB20BB}");
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    EXPECT_EQ(attributes->lcid, 0x0409u);
    // The runtime adds the disk-image flag to a library it loaded from a file.
    EXPECT_EQ(attributes->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);
    // The library carries the platform it was built for, which has to match the bitness of this
    // test program, since the two load into one process.
    EXPECT_EQ(attributes->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    // Ties the declared constant to the library itself, in addition to the text comparison above.
    EXPECT_TRUE(IsEqualGUID(attributes->guid, Vudadaza_tlb::LIBID_VUDAdaza));
    library->ReleaseTLibAttr(attributes);

    UniqueBstr name, help, helpFile;
    DWORD context = 1;
    // Index -1 asks for the documentation of the library and not of one of its entries.
    ASSERT_EQ(library->GetDocumentation(-1, name.put(), help.put(), &context, helpFile.put()),
              S_OK);
    EXPECT_EQ(Text(name.get()), L"VUDAdaza");
    EXPECT_EQ(Text(helpFile.get()), L"");
    // A Russian description: the 8-bit text in the library must come out
    // as Cyrillic under the Russian code page, not as Latin-1 letters.
    const std::wstring description = Text(help.get());
    // Looks for one word only, so the rest of the description may change without breaking the
    // test. Text decoded with the wrong code page would not contain these characters.
    EXPECT_NE(description.find(L"\u0434\u0440\u0430\u0439\u0432\u0435\u0440"), std::wstring::npos)
        << Narrow(description);
}

TEST_F(TypeLibraryTest, EntriesInTheirOrder)
{
    // Must be fatal: the loop uses the library's index in kEntries, and a longer library would
    // read past the end of the table.
    ASSERT_EQ(library->GetTypeInfoCount(), sizeof kEntries / sizeof kEntries[0]);
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        const EntryRow& row = kEntries[i];
        SCOPED_TRACE(Narrow(row.name));
        UniqueBstr name, help;
        // Starts at 1, so the later check for 0 fails if the call leaves the value untouched.
        DWORD context = 1;
        ASSERT_EQ(library->GetDocumentation(i, name.put(), help.put(), &context, nullptr), S_OK);
        EXPECT_EQ(Text(name.get()), row.name);
        EXPECT_EQ(Text(help.get()), row.helpString);
        EXPECT_EQ(context, 0u);
        // TKIND_MAX is no real kind and matches no row, so a failed GetTypeInfoType cannot pass
        // unseen.
        TYPEKIND kind = TKIND_MAX;
        library->GetTypeInfoType(i, &kind);
        EXPECT_EQ(kind, row.kind);
        UniqueComRef<ITypeInfo> info = Entry(i);
        ASSERT_TRUE(info);
        TypeAttributes attributes(info.get());
        EXPECT_EQ(GuidText(attributes->guid), row.guid);
        WORD flags = attributes->wTypeFlags;
        if (row.kind == TKIND_DISPATCH) {
            // The library stores the OLE-automation flag with the dual
            // interface; the runtime reports it on the interface half only.
            flags |=
                TypeAttributes(VtableForm(info.get()).get())->wTypeFlags & TYPEFLAG_FOLEAUTOMATION;
        }
        EXPECT_EQ(flags, row.flags);
        EXPECT_EQ(attributes->wMajorVerNum, 1);
        EXPECT_EQ(attributes->wMinorVerNum, 0);
        // Each entry knows its own place.
        UniqueComRef<ITypeLib> container;
        // With 13 entries, 99 is not a valid index, so it cannot be mistaken for an answer.
        UINT index = 99;
        EXPECT_EQ(info->GetContainingTypeLib(container.put(), &index), S_OK);
        EXPECT_EQ(index, i);
    }
}

// Compares the constants that C++ callers compile in with the same texts that kEntries expects
// from the library. Together the two tests keep the declarations and the library in step.
TEST_F(TypeLibraryTest, IdentifiersOfTheDeclarations)
{
    const std::pair<const GUID*, const wchar_t*> identifiers[] = {
        {&Vudadaza_tlb::CLSID_FiscalPrinter, L"{9A37F528-0C3A-479D-B335-D6801B6FF9DC}"},
        {&Vudadaza_tlb::CLSID_Taxes, L"{EB3651D2-E1C2-46F0-84DF-00825728D669}"},
        {&Vudadaza_tlb::CLSID_DayRegisters, L"{1C6D015E-C0AE-4C12-B7A9-B1C27B028B5C}"},
        {&Vudadaza_tlb::IID_IFiscalPrinter, L"{0491F60B-6A47-4203-8739-415B2E8FAEB7}"},
        {&Vudadaza_tlb::IID_IFiscalPrinterIO, L"{165ECB31-6839-42B8-989E-FB68A57F3B2D}"},
        {&Vudadaza_tlb::IID_ITaxes, L"{0C6E894D-7651-403E-A089-F23A7D1EB445}"},
        {&Vudadaza_tlb::IID_IDayRegisters, L"{DD5F3C59-2E92-406B-832D-B7A225416504}"},
        {&Vudadaza_tlb::IID_IFiscalPrinterObjCtl, L"{25B12C07-8FF6-4041-9A2E-BCFBA6588DC3}"},
    };
    // The first element is a pointer to the constant, so it is dereferenced here, while the text
    // is compared by content through GuidText's wstring.
    for (const auto& [guid, text] : identifiers) EXPECT_EQ(GuidText(*guid), text);
}

TEST_F(TypeLibraryTest, CoclassesAndTheirInterfaces)
{
    // The order of the two interfaces matters: the first is the default that a client gets when it
    // names only the coclass, and the second carries no flag.
    const struct {
        const wchar_t* coclass;
        const wchar_t* defaultInterface;
        const wchar_t* otherInterface;
    } rows[] = {
        {L"FiscalPrinter", L"IFiscalPrinter", L"IFiscalPrinterIO"},
        {L"Taxes", L"ITaxes", L"IFiscalPrinterObjCtl"},
        {L"DayRegisters", L"IDayRegisters", L"IFiscalPrinterObjCtl"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.coclass));
        UniqueComRef<ITypeInfo> coclass = Named(row.coclass);
        ASSERT_TRUE(coclass);
        // Exactly two are required, which makes the fixed loop below complete: a third interface
        // would fail here instead of going unnoticed.
        ASSERT_EQ(TypeAttributes(coclass.get())->cImplTypes, 2);
        const wchar_t* expected[] = {row.defaultInterface, row.otherInterface};
        for (UINT i = 0; i < 2; ++i) {
            // -1 is neither of the expected values, so a failed call shows up as a mismatch for
            // both interfaces.
            INT flags = -1;
            coclass->GetImplTypeFlags(i, &flags);
            EXPECT_EQ(flags, i == 0 ? IMPLTYPEFLAG_FDEFAULT : 0);
            HREFTYPE reference = 0;
            UniqueComRef<ITypeInfo> implemented;
            // The type info is reached in two steps: the coclass first gives a reference handle,
            // and the same coclass then turns the handle into the type info.
            ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &reference), S_OK);
            ASSERT_EQ(coclass->GetRefTypeInfo(reference, implemented.put()), S_OK);
            UniqueBstr name;
            implemented->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
            EXPECT_EQ(Text(name.get()), expected[i]);
        }
    }
}

TEST_F(TypeLibraryTest, DualInterfacesDeriveFromTheStandardDispatch)
{
    for (const wchar_t* name : {L"IFiscalPrinter", L"ITaxes", L"IDayRegisters"}) {
        SCOPED_TRACE(Narrow(name));
        UniqueComRef<ITypeInfo> vtable = VtableForm(Named(name).get());
        ASSERT_TRUE(vtable);
        HREFTYPE reference = 0;
        UniqueComRef<ITypeInfo> base;
        // Implemented type 0 of an interface is the one it derives from, so this step goes from
        // the dual interface to its base.
        ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &reference), S_OK);
        ASSERT_EQ(vtable->GetRefTypeInfo(reference, base.put()), S_OK);
        EXPECT_TRUE(IsEqualGUID(TypeAttributes(base.get())->guid, IID_IDispatch));
        // IDispatch comes from the standard automation library.
        UniqueComRef<ITypeLib> container;
        UINT index = 0;
        ASSERT_EQ(base->GetContainingTypeLib(container.put(), &index), S_OK);
        TLIBATTR* attributes = nullptr;
        // The base belongs to another library, so its attributes are fetched from and returned to
        // that container and not the fixture's library.
        container->GetLibAttr(&attributes);
        EXPECT_EQ(GuidText(attributes->guid), L"{00020430-0000-0000-C000-000000000046}");
        container->ReleaseTLibAttr(attributes);
    }
}

// The expected members of one interface, in vtable order. The texts must match MemberText
// character for character, spaces and commas included.
struct InterfaceRows {
    const wchar_t* name;
    // The four IDispatch methods follow the three of IUnknown, so a dual interface starts at 3 + 4
    // = 7.
    UINT firstSlot; // after IUnknown (3) or IDispatch (7)
    std::vector<const wchar_t*> members;
};

// The rows follow the vtable and not the DISPIDs: in IFiscalPrinter, Feed with 23 stands before
// Reset with 16. Neighbouring literals without a comma between them form one row, so a lost comma
// would join two members and change the expected count. A put that shares its DISPID has to follow
// its get directly, as MembersInSlotOrder looks at the preceding row.
const InterfaceRows kInterfaces[] = {
    {L"IFiscalPrinter",
     7,
     {
         L"method 1 Open(long PortNum [in])",
         L"method 2 Close()",
         L"get 3 Succeeded(VARIANT_BOOL* Value [out,retval])",
         L"get 4 Failed(VARIANT_BOOL* Value [out,retval])",
         L"get 5 ErrorCode(long* Value [out,retval])",
         L"get 6 ErrorMessage(BSTR* Value [out,retval])",
         L"get 7 IsOpened(VARIANT_BOOL* Value [out,retval])",
         L"get 10 ZReportPrinted(VARIANT_BOOL* Value [out,retval])",
         L"get 11 FiscalMode(VARIANT_BOOL* Value [out,retval])",
         L"method 23 Feed()",
         L"method 16 Reset()",
         L"method 26 PrintZReport(long RepPass [in])",
         L"method 27 PrintXReport(long RepPass [in])",
         L"get 52 ZReportNumber(BSTR* Value [out,retval])",
         L"get 53 LastRecNumber(BSTR* Value [out,retval])",
         L"get 54 SerialNumber(BSTR* Value [out,retval])",
         L"get 43 Time(BSTR* Value [out,retval])",
         L"put 43 Time(BSTR [in])",
         L"get 8 Date(BSTR* Value [out,retval])",
         L"put 8 Date(BSTR [in])",
         L"method 9 RegisterCashier(long CashierNumber [in], long Pass [in], BSTR Name [in])",
         L"method 12 ChangeCashierPassword(long CashierNumber [in], long OldPass [in], long "
         L"NewPass [in])",
         L"method 13 UnregisterCashier(long CashierNumber [in], long Pass [in])",
         L"method 14 ChangeProgPass(long OldPass [in], long NewPass [in])",
         L"method 15 ChangeRepPass(long OldPass [in], long NewPass [in])",
         L"method 17 PrintRecItem(BSTR ArtName [in], long TaxNum [in], long Price [in], "
         L"VARIANT_BOOL Partial [in], "
         L"long Count [in], long ArtNum [in])",
         L"method 18 SetComment(BSTR Comment [in])",
         L"method 19 ToggleNonFiscPrinting()",
         L"method 30 CashIn(long Sum [in])",
         L"method 31 CashOut(long Sum [in])",
         L"method 20 Payment(long PaymentType [in], long Sum [in], BSTR Comment "
         L"[in,optional=\"\"])",
         L"put 21 HeadText(BSTR [in])",
         L"put 22 BottomText(BSTR [in])",
         L"method 24 DisplayLine(BSTR Line [in], VARIANT_BOOL HeaderLine [in,optional=0], "
         L"VARIANT_BOOL AlignRight [in,optional=0])",
         L"method 25 OpenDrawer()",
         L"method 40 PrintReceiptCopy()",
         L"method 29 PrintVersion()",
         L"get 32 CashSum(long* Value [out,retval])",
         L"method 28 PrintZReportByDate(BSTR FromDate [in], BSTR ToDate [in], long RepPass [in], "
         L"VARIANT_BOOL ShortReport [in,optional=0])",
         L"method 35 PrintZReportByNum(long FromNum [in], long ToNum [in], long RepPass [in])",
         L"method 34 CancelReceipt()",
         L"method 37 PrintRecRefund(BSTR ArtName [in], long TaxNum [in], long Price [in], "
         L"VARIANT_BOOL Partial [in], "
         L"long Count [in], long ArtNum [in])",
         L"get 36 FiscalNumber(BSTR* Value [out,retval])",
         L"get 33 Taxes(ITaxes** Value [out,retval])",
         L"method 39 PrintDiscount(BSTR DiscName [in], long TaxNum [in], long Sum [in])",
         L"method 38 BeginReceipt()",
         L"method 41 BeginRefundReceipt()",
         L"get 42 TaxCount(long* Value [out,retval])",
         L"get 44 DayRegisters(IDayRegisters** Value [out,retval])",
         L"get 45 DrawerOpened(VARIANT_BOOL* Value [out,retval])",
         L"get 46 LastPayMoneyRecNumber(BSTR* Value [out,retval])",
         L"get 47 PrintSingleQuantity(VARIANT_BOOL* Value [out,retval])",
         L"put 47 PrintSingleQuantity(VARIANT_BOOL [in])",
         L"method 48 PrintArtZReport(long RepPass [in])",
         L"get 49 Status(long* Value [out,retval])",
         L"get 50 SalesRecOpened(VARIANT_BOOL* Value [out,retval])",
         L"get 51 RefundRecOpened(VARIANT_BOOL* Value [out,retval])",
         L"get 55 Version(BSTR* Value [out,retval])",
         L"method 56 PrintDiscountEx(long Type [in], long Value [in], BSTR Comment "
         L"[in,optional=\"\"])",
         L"put 59 BaudRate(long [in])",
         L"method 60 PrintArtXReport(long RepPass [in])",
         L"method 57 ToggleOnlineMode()",
         L"method 58 ToggleRecSumDisplay()",
         L"method 61 OpenEx(long PortNum [in], long BaudRate [in])",
         L"get 62 OnlineModeEnabled(VARIANT_BOOL* Value [out,retval])",
         L"get 63 RecSumDisplayEnabled(VARIANT_BOOL* Value [out,retval])",
     }},
    {L"IFiscalPrinterIO",
     3,
     {
         L"method 1 SetTaxRates(long ProgPass [in], BSTR TaxRates [in], long TaxType [in], long "
         L"TaxCount [in])",
         L"method 2 GetDayRegisters(BSTR* Values [out,retval])",
         L"method 3 GetTaxRates(BSTR* TaxRates [out], long* TaxType [out])",
         L"method 4 GetTaxCount(long* Count [out])",
     }},
    {L"ITaxes",
     7,
     {
         L"get 1 Modified(VARIANT_BOOL* Value [out,retval])",
         L"method 2 SetTax(long TaxNum [in], long TaxRate [in])",
         L"method 3 Save(long ProgPass [in])",
         L"get 4 Count(long* Value [out,retval])",
         L"method 6 Rates(long TaxNum [in], long* Value [out,retval])",
         L"get 5 TaxType(long* Value [out,retval])",
         L"put 5 TaxType(long [in])",
     }},
    {L"IFiscalPrinterObjCtl",
     3,
     {
         L"method 1 Init(IFiscalPrinterIO* FiscPrn [in])",
         L"method 2 Refresh()",
     }},
    {L"IDayRegisters",
     7,
     {
         L"get 1 Total(long* Value [out,retval])",
         L"get 2 RefundTotal(long* Value [out,retval])",
         L"method 3 Sales(long TaxNum [in], long* Value [out,retval])",
         L"method 4 Refunds(long TaxNum [in], long* Value [out,retval])",
         L"get 5 Count(long* Value [out,retval])",
     }},
};

TEST_F(TypeLibraryTest, MembersInSlotOrder)
{
    for (const InterfaceRows& rows : kInterfaces) {
        SCOPED_TRACE(Narrow(rows.name));
        // The named reference is a temporary that ends with this statement; VtableForm returns a
        // reference of its own, so info stays valid.
        UniqueComRef<ITypeInfo> info = VtableForm(Named(rows.name).get());
        ASSERT_TRUE(info);
        // The interface half counts only the members it adds itself, so the inherited IUnknown and
        // IDispatch methods need no rows. Being fatal, the check also keeps the loop within the
        // library's functions.
        ASSERT_EQ(TypeAttributes(info.get())->cFuncs, rows.members.size());
        for (UINT i = 0; i < rows.members.size(); ++i) {
            FUNCDESC* function = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &function), S_OK);
            // True for a put whose preceding row is a get; rfind from position 0 serves as a
            // starts-with test. Without this, the put of Time would be printed with the get's
            // parameter name, as BSTR Value, and would not match its row.
            const bool sharedDispid = function->invkind == INVOKE_PROPERTYPUT && i > 0 &&
                                      std::wstring(rows.members[i - 1]).rfind(L"get ", 0) == 0;
            EXPECT_EQ(MemberText(info.get(), *function, !sharedDispid), rows.members[i])
                << "member " << i + 1;
            // oVft is a byte offset, so it depends on the pointer size. Close is member 1 of
            // IFiscalPrinter: (7 + 1) * 8 = 64 in a 64-bit build and 8 * 4 = 32 in a 32-bit one.
            EXPECT_EQ(function->oVft, static_cast<SHORT>((rows.firstSlot + i) * sizeof(void*)))
                << "member " << i + 1;
            // A vtable member with the stdcall convention and an HRESULT return is what an
            // early-bound client compiles its calls against, so a change in any of the three would
            // break it even if the names still matched.
            EXPECT_EQ(function->funckind, FUNC_PUREVIRTUAL);
            EXPECT_EQ(function->callconv, CC_STDCALL);
            EXPECT_EQ(function->elemdescFunc.tdesc.vt, VT_HRESULT);
            info->ReleaseFuncDesc(function);
        }
    }
}

// A put accessor's single parameter has no name. GetNames answers by
// DISPID: for a property with a put half only it gives the property's name
// and nothing else. Where a get half shares the DISPID (Time, Date,
// PrintSingleQuantity, TaxType) it answers with the get's names, so the
// put records of those are read straight from the library file by
// put_parameter_names.py.
TEST_F(TypeLibraryTest, PutOnlyPropertiesNameNoParameter)
{
    // The same identifiers as in kInterfaces, written in hexadecimal here: 0x15 is 21, 0x16 is 22
    // and 0x3B is 59.
    const std::pair<const wchar_t*, MEMBERID> puts[] = {
        {L"HeadText", 0x15}, {L"BottomText", 0x16}, {L"BaudRate", 0x3B}};
    UniqueComRef<ITypeInfo> printer = VtableForm(Named(L"IFiscalPrinter").get());
    ASSERT_TRUE(printer);
    for (const auto& put : puts) {
        // Has room for more than the one expected name, so an extra parameter name raises count
        // and is reported instead of being cut off.
        BSTR names[4] = {};
        UINT count = 0;
        EXPECT_EQ(printer->GetNames(put.second, names, 4, &count), S_OK);
        EXPECT_EQ(count, 1u) << Narrow(put.first);
        if (count > 0) {
            EXPECT_EQ(Text(names[0]), put.first);
        }
        // Frees by the delivered count and not the expected one, so nothing leaks when the library
        // gives more names than it should.
        for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    }
}

// What a late-bound client sees: names resolve to the DISPIDs, without
// regard to case.
TEST_F(TypeLibraryTest, NamesResolveToDispatchIdentifiers)
{
    // Uses the dispatch half as it comes from the library, without VtableForm, because name lookup
    // is what late-bound clients do on it.
    UniqueComRef<ITypeInfo> dispatch = Named(L"IFiscalPrinter");
    ASSERT_TRUE(dispatch);
    // Two names are deliberately written in another case than the ErrorCode and ErrorMessage of
    // the library. The others sample methods and properties, among them Time and Date, whose get
    // and put share one identifier.
    const std::pair<const wchar_t*, MEMBERID> names[] = {
        {L"Open", 1},
        {L"errorcode", 5},
        {L"ERRORMESSAGE", 6},
        {L"Feed", 23},
        {L"Reset", 16},
        {L"CancelReceipt", 34},
        {L"PrintZReportByNum", 35},
        {L"PrintRecRefund", 37},
        {L"Time", 43},
        {L"Date", 8},
        {L"Payment", 20},
        {L"RecSumDisplayEnabled", 63},
    };
    for (const auto& [name, expected] : names) {
        // GetIDsOfNames takes an array of non-const strings, so the constness is cast away and the
        // address of this variable serves as an array of one name.
        LPOLESTR asked = const_cast<LPOLESTR>(name);
        // No expected identifier is 0, so a lookup that leaves the value untouched cannot match.
        MEMBERID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(&asked, 1, &id), S_OK) << Narrow(name);
        EXPECT_EQ(id, expected) << Narrow(name);
    }
}

// The expected constants of one enumeration. As in kEntries, the position counts, because names
// and values are compared index by index.
struct EnumRows {
    const wchar_t* name;
    std::vector<std::pair<const wchar_t*, LONG>> values;
};

// The rows follow the declaration order, which is not always the numeric one: TavroStatusFlags
// ends with 2, and TavroDiscountType ends with 0 and 1. Sorting them would break the test. The
// status flags are separate bits from 1 to 128, so they can be combined in one number.
const EnumRows kEnums[] = {
    {L"TavroTaxType", {{L"ttTavroNDS", 0}, {L"ttTavroTurnover", 1}}},
    {L"TavroError",
     {{L"eTavroNoError", 0},
      {L"eTavroUnexpected", 1},
      {L"eTavroNotConnected", 2},
      {L"eTavroPortAlreadyOpened", 3},
      {L"eTavroPortOpenError", 4},
      {L"eTavroProtocol", 5},
      {L"eTavroBusy", 6},
      {L"eTavroNoAnswer", 7},
      {L"eTavroBadPointer", 8},
      {L"eTavroStringTooLong", 9},
      {L"eTavroBadParam", 10},
      {L"eTavroConnected", 11},
      {L"eTavroPrinterError", 12},
      {L"eTavroOutOfPaper", 13},
      {L"eTavroFiscMemFailure", 14},
      {L"eTavroFiscMemFull", 15},
      {L"eTavroCommandDenied", 16},
      {L"eTavroWrongPass", 17},
      {L"eTavroRecLineLimit", 18},
      {L"eTavroOverflow", 19},
      {L"eTavroMoneyUnderflow", 20},
      {L"eTavroDateRollback", 21},
      {L"eTavroPayMoneyRec", 22},
      {L"eTavroSalesRec", 23},
      {L"eTavroRecNotOpened", 24},
      {L"eTavroZReport", 25},
      {L"eTavroNoRecs", 26},
      {L"eTavroNoCharge", 27},
      {L"eTavroFiscMode", 28},
      {L"eTavroClockFailure", 29},
      {L"eTavroDisplayError", 30},
      {L"eTavroSessionTooLong", 31},
      {L"eTavroOperationDenied", 32},
      {L"eTavroNotImpl", 33},
      {L"eTavroRecOpened", 34},
      {L"eTavroDiffArt", 35},
      {L"eTavroBadVersion", 36}}},
    {L"TavroPaymentType",
     {{L"ptTavroCardPay", 0},
      {L"ptTavroCreditPay", 1},
      {L"ptTavroCheqPay", 2},
      {L"ptTavroCashPay", 3}}},
    {L"TavroStatusFlags",
     {{L"sfTavroNotReady", 1},
      {L"sfTavroFiscMemError", 4},
      {L"sfTavroClockError", 8},
      {L"sfTavroDisplayError", 16},
      {L"sfTavroSessionToLong", 32},
      {L"sfTavroLowPower", 64},
      {L"sfTavroOperationDenied", 128},
      {L"sfTavroOutOfPaper", 2}}},
    {L"TavroDiscountType",
     {{L"dtTavroAbsItemDisc", 2},
      {L"dtTavroAbsItemAdd", 3},
      {L"dtTavroAbsRecDisc", 4},
      {L"dtTavroAbsRecAdd", 5},
      {L"dtTavroRelRecDisc", 6},
      {L"dtTavroRelRecAdd", 7},
      {L"dtTavroRelItemDisc", 0},
      {L"dtTavroRelItemAdd", 1}}},
};

TEST_F(TypeLibraryTest, EnumerationsInTheirOrder)
{
    for (const EnumRows& rows : kEnums) {
        SCOPED_TRACE(Narrow(rows.name));
        UniqueComRef<ITypeInfo> info = Named(rows.name);
        ASSERT_TRUE(info);
        // Fatal, so that the loop asks only for constants that exist, and a constant added to the
        // library without a row here is reported.
        ASSERT_EQ(TypeAttributes(info.get())->cVars, rows.values.size());
        for (UINT i = 0; i < rows.values.size(); ++i) {
            VARDESC* variable = nullptr;
            ASSERT_EQ(info->GetVarDesc(i, &variable), S_OK);
            UniqueBstr name;
            // The name is not part of the VARDESC and has to be looked up through its member
            // identifier.
            info->GetDocumentation(variable->memid, name.put(), nullptr, nullptr, nullptr);
            EXPECT_EQ(Text(name.get()), rows.values[i].first);
            // lpvarValue shares a union with an instance offset and is a pointer only for a
            // constant, so the kind has to be confirmed before the value is read.
            ASSERT_EQ(variable->varkind, VAR_CONST);
            VARIANT value;
            VariantInit(&value);
            // Converting to VT_I4 makes the comparison independent of the integer type in which
            // the library stores the constant.
            EXPECT_EQ(VariantChangeType(&value, variable->lpvarValue, 0, VT_I4), S_OK);
            EXPECT_EQ(V_I4(&value), rows.values[i].second) << Narrow(rows.values[i].first);
            info->ReleaseVarDesc(variable);
        }
    }
}

TEST_F(TypeLibraryTest, TaxTypeMembersCarryRussianHelp)
{
    UniqueComRef<ITypeInfo> info = Named(L"TavroTaxType");
    ASSERT_TRUE(info);
    // In the order of the members: the first text belongs to ttTavroNDS and the second to
    // ttTavroTurnover.
    const wchar_t* help[] = {
        L"\u0412\u043b\u043e\u0436\u0435\u043d\u043d\u044b\u0439 \u043d\u0430\u043b\u043e\u0433",
        L"\u041d\u0430\u043b\u043e\u0436\u0435\u043d\u043d\u044b\u0439 \u0441 "
        L"\u0434\u043e\u0431\u0430\u0432\u043b\u0435\u043d\u0438\u0435\u043c",
    };
    // Two is the number of members that EnumerationsInTheirOrder requires of this enumeration.
    for (UINT i = 0; i < 2; ++i) {
        VARDESC* variable = nullptr;
        ASSERT_EQ(info->GetVarDesc(i, &variable), S_OK);
        UniqueBstr text;
        DWORD context = 1;
        // The name is not wanted here, so null takes its place; GetDocumentation skips any output
        // whose pointer is null.
        info->GetDocumentation(variable->memid, nullptr, text.put(), &context, nullptr);
        EXPECT_EQ(Text(text.get()), help[i]);
        EXPECT_EQ(context, 0u);
        info->ReleaseVarDesc(variable);
    }
    // The other enumerations carry no member help.
    UniqueComRef<ITypeInfo> errors = Named(L"TavroError");
    ASSERT_TRUE(errors);
    VARDESC* variable = nullptr;
    // Member 0 is eTavroNoError, which serves as the sample for an enumeration without help texts.
    ASSERT_EQ(errors->GetVarDesc(0, &variable), S_OK);
    UniqueBstr text;
    errors->GetDocumentation(variable->memid, nullptr, text.put(), nullptr, nullptr);
    // Text turns a null BSTR into an empty string, so it does not matter whether the runtime
    // reports missing help as null or as empty.
    EXPECT_EQ(Text(text.get()), L"");
    errors->ReleaseVarDesc(variable);
}

} // namespace
