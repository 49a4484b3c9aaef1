#include "Registration.h"

#include <oleauto.h>

#include <cwchar>
#include <cwctype>

#include "ClassTable.h"
#include "UniqueWin32.h"
#include "UniqueBstr.h"
#include "UniqueComRef.h"

namespace {

// The attributes of a loaded library, released with it.
class LibraryAttributes {
public:
    explicit LibraryAttributes(ITypeLib* library) : library(library)
    {
        if (FAILED(library->GetLibAttr(&attributes))) attributes = nullptr;
    }
    ~LibraryAttributes()
    {
        if (attributes) library->ReleaseTLibAttr(attributes);
    }
    LibraryAttributes(const LibraryAttributes&) = delete;
    LibraryAttributes& operator=(const LibraryAttributes&) = delete;

    const TLIBATTR* get() const { return attributes; }

private:
    ITypeLib* library;
    TLIBATTR* attributes = nullptr;
};

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// Values that cannot be written are not reported: registration goes on
// with the rest, as installers expect.
void SetClassesValue(const std::wstring& subKey, const wchar_t* name, const std::wstring& data)
{
    UniqueHKey key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

HRESULT LoadClassInfo(const ServerClass& served, const std::wstring& modulePath,
                      UniqueComRef<ITypeLib>& library, UniqueComRef<ITypeInfo>& coclass)
{
    HRESULT result = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, library.put());
    if (FAILED(result)) return result;
    return library->GetTypeInfoOfGuid(*served.clsid, coclass.put());
}

// Whether the 32- or the 64-bit view of the registry still registers a
// server for the class. The CLSID keys are kept apart per view, the ProgID
// keys are shared by both (on Windows as under Wine): a ProgID removed while
// the other bitness's server stays registered would leave its clients
// unable to create the class by name.
bool RegisteredInSomeView(const std::wstring& clsidKey)
{
    const std::wstring serverKey = clsidKey + L"\\InprocServer32";
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        UniqueHKey key;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, serverKey.c_str(), 0, KEY_QUERY_VALUE | view,
                          key.put()) == ERROR_SUCCESS) {
            return true;
        }
    }
    return false;
}

std::wstring Directory(const std::wstring& path)
{
    std::wstring::size_type slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

std::wstring InprocServerPath(const std::wstring& modulePath)
{
    bool blank = false;
    for (wchar_t c : modulePath) blank = blank || std::iswspace(c);
    if (!blank) return modulePath;
    DWORD size = GetShortPathNameW(modulePath.c_str(), nullptr, 0);
    if (size == 0) return modulePath;
    std::wstring shortPath(size, L'\0');
    DWORD length = GetShortPathNameW(modulePath.c_str(), &shortPath[0], size);
    if (length == 0 || length >= size) return modulePath;
    shortPath.resize(length);
    return shortPath;
}

HRESULT RegisterServerClass(const ServerClass& served, const std::wstring& modulePath)
{
    UniqueComRef<ITypeLib> library;
    UniqueComRef<ITypeInfo> coclass;
    HRESULT result = LoadClassInfo(served, modulePath, library, coclass);
    if (FAILED(result)) return result;

    UniqueBstr description;
    coclass->GetDocumentation(MEMBERID_NIL, nullptr, description.put(), nullptr, nullptr);
    std::wstring descriptionText(description.get() ? description.get() : L"", description.length());

    LibraryAttributes attributes(library.get());
    if (!attributes.get()) return E_FAIL;
    std::wstring version = std::to_wstring(attributes.get()->wMajorVerNum) + L"." +
                           std::to_wstring(attributes.get()->wMinorVerNum);

    const std::wstring clsidKey = L"CLSID\\" + GuidText(*served.clsid);
    const std::wstring progId = served.progId;
    SetClassesValue(clsidKey, nullptr, descriptionText);
    SetClassesValue(clsidKey + L"\\InprocServer32", nullptr, InprocServerPath(modulePath));
    SetClassesValue(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    SetClassesValue(progId, nullptr, descriptionText);
    SetClassesValue(progId + L"\\CLSID", nullptr, GuidText(*served.clsid));
    SetClassesValue(clsidKey + L"\\ProgID", nullptr, progId);
    SetClassesValue(clsidKey + L"\\Version", nullptr, version);
    SetClassesValue(clsidKey + L"\\Typelib", nullptr, GuidText(attributes.get()->guid));

    // RegisterTypeLib takes its paths as writable strings.
    std::wstring path = modulePath;
    return RegisterTypeLib(library.get(), &path[0], nullptr);
}

void UnregisterServerClass(const ServerClass& served, const std::wstring& modulePath)
{
    UniqueComRef<ITypeLib> library;
    UniqueComRef<ITypeInfo> coclass;
    if (FAILED(LoadClassInfo(served, modulePath, library, coclass))) return;
    const std::wstring clsidKey = L"CLSID\\" + GuidText(*served.clsid);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, clsidKey.c_str());
    if (!RegisteredInSomeView(clsidKey)) RegDeleteTreeW(HKEY_CLASSES_ROOT, served.progId);
}

HRESULT RegisterModuleTypeLibrary(const std::wstring& modulePath)
{
    UniqueComRef<ITypeLib> library;
    HRESULT result = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, library.put());
    if (FAILED(result)) return result;
    std::wstring path = modulePath;
    std::wstring helpDirectory = Directory(modulePath);
    result = RegisterTypeLib(library.get(), &path[0], &helpDirectory[0]);
    if (FAILED(result)) return result;
    RegisterNeutralLocalePath(library.get(), modulePath);
    return result;
}

// A client in another apartment than the object reaches the dual
// interfaces through proxies that the runtime's type-library marshaller
// builds: it finds the library from Interface\{iid}\TypeLib and loads it
// by identifier and version under the neutral locale, 0. RegisterTypeLib
// files the path under the library's own locale, 0x0409, only, and a
// lookup under 0 does not fall back to it (under Wine it tries 0 alone), so
// an early-bound client on a thread of the multithreaded apartment got
// E_FAIL. The library's attributes stay as they are; its path is filed
// under locale 0 as well:
//     TypeLib\{libid}\<major>.<minor>\0\win32 or win64 = the library file
// Like the rest of the library's registration it stays on unregistration.
void RegisterNeutralLocalePath(ITypeLib* library, const std::wstring& modulePath)
{
    LibraryAttributes attributes(library);
    if (!attributes.get() || attributes.get()->lcid == LOCALE_NEUTRAL) return;
    const wchar_t* platform = attributes.get()->syskind == SYS_WIN64 ? L"win64" : L"win32";
    // The version in the key name is hexadecimal, as RegisterTypeLib writes it.
    wchar_t version[16] = {};
    swprintf(version, 16, L"%x.%x", attributes.get()->wMajorVerNum, attributes.get()->wMinorVerNum);
    SetClassesValue(L"TypeLib\\" + GuidText(attributes.get()->guid) + L"\\" + version + L"\\0\\" +
                        platform,
                    nullptr, modulePath);
}
