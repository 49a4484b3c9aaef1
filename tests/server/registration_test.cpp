// What DllRegisterServer writes under HKEY_CLASSES_ROOT and what
// DllUnregisterServer takes away, read back from the registry of the test
// prefix (the view of this program's bitness, as the server's own).

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ServerLibrary.h"
#include "UniqueComRef.h"
#include "VudadazaTlb.h"

namespace {

// The served classes in the order the module registers them.
struct RegisteredClass {
    // Holds the address of the declared constant, so a test can compare the binary CLSID as well
    // as the text form stored in the registry.
    const CLSID* clsid;
    std::wstring clsidText;
    std::wstring progId;
    std::wstring description;

    // The path is relative to HKEY_CLASSES_ROOT, and clsidText already carries its braces.
    std::wstring ClsidKey() const { return L"CLSID\\" + clsidText; }
};

// FiscalPrinter must stay in the first row: kClsidKey and kProgId take element 0, and
// RuntimeCreatesTheRegisteredClass treats rows 1 and 2 as the companions.
const RegisteredClass kClasses[] = {
    {&Vudadaza_tlb::CLSID_FiscalPrinter, L"{9A37F528-0C3A-479D-B335-D6801B6FF9DC}",
     L"VUDAdaza.FiscalPrinter", L"FiscalPrinter Object"},
    {&Vudadaza_tlb::CLSID_Taxes, L"{EB3651D2-E1C2-46F0-84DF-00825728D669}", L"VUDAdaza.Taxes",
     L"Taxes Object"},
    {&Vudadaza_tlb::CLSID_DayRegisters, L"{1C6D015E-C0AE-4C12-B7A9-B1C27B028B5C}",
     L"VUDAdaza.DayRegisters", L"DayRegisters Object"},
};

// Built at start-up from kClasses. Objects of one source file are initialised from top to bottom,
// so this must stay below the table.
const std::wstring kClsidKey = kClasses[0].ClsidKey();
const std::wstring kProgId = kClasses[0].progId;
const std::wstring kTypeLibKey = L"TypeLib\\{80859097-CEDB-4891-8AE6-E5F5E8BB20BB}";

// Gives the string data of one value, or nullopt when the key or value is absent, is not a string
// or does not fit the buffer. A null name reads the key's default value.
std::optional<std::wstring> ClassesValue(const std::wstring& key, const wchar_t* name = nullptr)
{
    wchar_t data[1024] = {};
    // RegGetValueW counts in bytes, so this passes 2048 for the 1024 characters. The function also
    // guarantees the terminating null that the wstring conversion relies on.
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(data);
}

// Any failure to open counts as absence, so a key that exists but cannot be read also gives false.
bool ClassesKeyExists(const std::wstring& key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// Cuts at the last backslash and drops it: C:\a\b.dll gives C:\a. A path without a backslash comes
// back whole, because substr then receives npos as its length.
std::wstring Directory(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

// The file must already exist, since Windows looks the short name up on the volume. An empty
// result means that the call failed.
std::wstring ShortPath(const std::wstring& path)
{
    wchar_t text[MAX_PATH] = {};
    return GetShortPathNameW(path.c_str(), text, MAX_PATH) ? std::wstring(text) : std::wstring();
}

// Makes text printable in a narrow failure message. Characters from 0x80 up become '?', so the
// result is for reading and not for comparing.
std::string Narrow(const std::optional<std::wstring>& text)
{
    if (!text) return "(missing)";
    std::string out;
    for (wchar_t c : *text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Checks eight values for each served class. The expectations are non-fatal, so one run reports
// every wrong value. The caller passes the server path in the form it expects, long or short.
void ExpectClassEntries(const std::wstring& inprocServer)
{
    for (const RegisteredClass& served : kClasses) {
        const std::wstring clsidKey = served.ClsidKey();
        const struct {
            std::wstring key;
            const wchar_t* name;
            std::wstring data;
        } rows[] = {
            {clsidKey, nullptr, served.description},
            {clsidKey + L"\\InprocServer32", nullptr, inprocServer},
            {clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
            {served.progId, nullptr, served.description},
            {served.progId + L"\\CLSID", nullptr, served.clsidText},
            {clsidKey + L"\\ProgID", nullptr, served.progId},
            {clsidKey + L"\\Version", nullptr, L"1.0"},
            {clsidKey + L"\\Typelib", nullptr, L"{80859097-CEDB-4891-8AE6-E5F5E8BB20BB}"},
        };
        for (const auto& row : rows) {
            // Comparing optionals makes a missing value differ from an empty one: nullopt never
            // equals the expected text, even where that text would be empty.
            std::optional<std::wstring> value = ClassesValue(row.key, row.name);
            EXPECT_EQ(value, std::optional<std::wstring>(row.data))
                << Narrow(row.key) << " " << Narrow(row.name ? row.name : L"(default)") << ": "
                << Narrow(value);
        }
    }
}

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Server().module, nullptr); }
    // Runs after each test, also after a failed assertion, so the class entries of one test do not
    // reach the next. The type library registration stays behind.
    void TearDown() override { Server().DllUnregisterServer(); }
};

TEST_F(RegistrationTest, RegisterWritesTheClassEntries)
{
    ASSERT_EQ(Server().DllRegisterServer(), S_OK);
    const std::wstring path = ServerPath();
    // InprocServer32 is expected to hold the long path unless it contains a space, in which case
    // the short form is expected.
    ExpectClassEntries(path.find(L' ') == std::wstring::npos ? path : ShortPath(path));

    // Nothing beyond those entries.
    for (const RegisteredClass& served : kClasses) {
        // These are optional keys that COM servers often write. Their absence is checked by name,
        // so a stray key with another name would not be noticed here.
        const std::wstring clsidKey = served.ClsidKey();
        for (const std::wstring& key :
             {clsidKey + L"\\VersionIndependentProgID", clsidKey + L"\\Programmable",
              clsidKey + L"\\Control", clsidKey + L"\\Implemented Categories",
              served.progId + L"\\CurVer"}) {
            EXPECT_FALSE(ClassesKeyExists(key)) << Narrow(key);
        }
        EXPECT_FALSE(ClassesValue(clsidKey, L"AppID"));
    }
    for (const std::wstring& key :
         {std::wstring(L"VUDAdaza"), std::wstring(L"AppID\\VUDAdaza.dll")}) {
        EXPECT_FALSE(ClassesKeyExists(key)) << Narrow(key);
    }

    // The type library, registered from this file with its directory as
    // help directory.
    const std::wstring platform = sizeof(void*) == 8 ? L"win64" : L"win32";
    // The type library entry is compared with the long path even when InprocServer32 holds the
    // short one. The 409 in the key is the locale 0x0409 in hexadecimal without its leading zero.
    EXPECT_EQ(ClassesValue(kTypeLibKey + L"\\1.0\\409\\" + platform),
              std::optional<std::wstring>(path));
    EXPECT_EQ(ClassesValue(kTypeLibKey + L"\\1.0\\HELPDIR"),
              std::optional<std::wstring>(Directory(path)));
    UniqueComRef<ITypeLib> library;
    // Loads through the registry by identifier, version 1.0 and locale, which proves that the
    // entries read above also work for the automation runtime.
    EXPECT_EQ(LoadRegTypeLib(Vudadaza_tlb::LIBID_VUDAdaza, 1, 0, 0x0409, library.put()), S_OK);

    // Registering again changes nothing.
    ASSERT_EQ(Server().DllRegisterServer(), S_OK);
    ExpectClassEntries(path.find(L' ') == std::wstring::npos ? path : ShortPath(path));
}

// The component runtime finds the registered class by its program
// identifier and loads it through InprocServer32, as a client's
// CreateObject or CoCreateInstance does.
TEST_F(RegistrationTest, RuntimeCreatesTheRegisteredClass)
{
    ASSERT_EQ(Server().DllRegisterServer(), S_OK);
    CLSID clsid = {};
    ASSERT_EQ(CLSIDFromProgID(kProgId.c_str(), &clsid), S_OK);
    // The program identifier must lead back to the binary CLSID, which ties the ProgID tree to the
    // CLSID tree before anything is created.
    EXPECT_TRUE(IsEqualCLSID(clsid, Vudadaza_tlb::CLSID_FiscalPrinter));
    UniqueComRef<Vudadaza_tlb::IFiscalPrinter> printer;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                               Vudadaza_tlb::IID_IFiscalPrinter,
                               reinterpret_cast<void**>(printer.put())),
              S_OK);
    // Starts at -1 so that the check for 0 passes only if the call really wrote the value.
    long code = -1;
    EXPECT_EQ(printer->get_ErrorCode(&code), S_OK);
    EXPECT_EQ(code, 0);
    printer.reset();

    // The companions too, Taxes although its coclass is not marked
    // creatable.
    for (const RegisteredClass& served : {kClasses[1], kClasses[2]}) {
        ASSERT_EQ(CLSIDFromProgID(served.progId.c_str(), &clsid), S_OK) << Narrow(served.progId);
        EXPECT_TRUE(IsEqualCLSID(clsid, *served.clsid));
        UniqueComRef<IDispatch> companion;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(companion.put())),
                  S_OK)
            << Narrow(served.progId);
    }

    // TearDown unregisters once more after this, which is harmless:
    // UnregisterRemovesClassAndProgIdTreesOnly expects success when nothing is left.
    ASSERT_EQ(Server().DllUnregisterServer(), S_OK);
    EXPECT_NE(CLSIDFromProgID(kProgId.c_str(), &clsid), S_OK);
    IUnknown* none = nullptr;
    EXPECT_EQ(CoCreateInstance(Vudadaza_tlb::CLSID_FiscalPrinter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, reinterpret_cast<void**>(&none)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(RegistrationTest, UnregisterRemovesClassAndProgIdTreesOnly)
{
    ASSERT_EQ(Server().DllRegisterServer(), S_OK);
    // Proves that the keys were there first. Without it, the absence checks below would also pass
    // if registration had written nothing.
    ASSERT_TRUE(ClassesKeyExists(kClsidKey + L"\\InprocServer32"));
    EXPECT_EQ(Server().DllUnregisterServer(), S_OK);
    for (const RegisteredClass& served : kClasses) {
        EXPECT_FALSE(ClassesKeyExists(served.ClsidKey())) << Narrow(served.clsidText);
        EXPECT_FALSE(ClassesKeyExists(served.progId)) << Narrow(served.progId);
    }
    EXPECT_TRUE(ClassesKeyExists(kTypeLibKey + L"\\1.0")) << "the type library stays registered";
    // Nothing left to remove: still success.
    EXPECT_EQ(Server().DllUnregisterServer(), S_OK);
}

TEST_F(RegistrationTest, PathWithASpaceIsRegisteredInShortForm)
{
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    // The name needs its spaces, as they bring about the short form under test. The process
    // identifier keeps parallel runs in separate directories.
    const std::wstring directory =
        std::wstring(temp) + L"Tavro server copy " + std::to_wstring(GetCurrentProcessId());
    const std::wstring copyPath = directory + L"\\VUDAdaza.dll";
    // A directory left by an earlier run with the same process identifier is accepted, and
    // CopyFileW below overwrites the old copy because its last argument is FALSE.
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CopyFileW(ServerPath().c_str(), copyPath.c_str(), FALSE));
    {
        // The inner block ends the lifetime of the copy before DeleteFileW, as Windows does not
        // delete a DLL that is still loaded.
        ServerLibrary copy(copyPath);
        ASSERT_NE(copy.module, nullptr);
        // The copy must be a module of its own. Otherwise DllRegisterServer would register the
        // original path and the test would prove nothing about spaces.
        ASSERT_NE(copy.module, Server().module);
        ASSERT_EQ(copy.DllRegisterServer(), S_OK);
        const std::wstring shortPath = ShortPath(copyPath);
        ASSERT_FALSE(shortPath.empty());
        // On a volume that keeps no short names Windows returns the long path, space included, and
        // this expectation fails there.
        EXPECT_EQ(shortPath.find(L' '), std::wstring::npos);
        ExpectClassEntries(shortPath);
        EXPECT_EQ(copy.DllUnregisterServer(), S_OK);
    }
    DeleteFileW(copyPath.c_str());
    RemoveDirectoryW(directory.c_str());
    // The type library registration must not point at the removed copy.
    EXPECT_EQ(Server().DllRegisterServer(), S_OK);
}

} // namespace
