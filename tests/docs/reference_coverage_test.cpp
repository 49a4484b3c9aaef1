// The developer's reference against the type library embedded in
// VUDAdaza.dll: every member of the three classes' default interfaces has
// an entry, with its parameters in the library's order (optional ones in
// brackets) and the right kind of access, and no entry names a member the
// library does not have. A member added to the IDL without a reference
// entry, or renamed, fails here.
//
// usage: reference_coverage_test SERVER.dll DOCS_DIR [gtest options]

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "UniqueBstr.h"
#include "UniqueComRef.h"

namespace {

std::string gServer;
std::string gDocs;

std::string Narrow(BSTR text)
{
    std::string out;
    if (text)
        for (UINT i = 0; i < SysStringLen(text); ++i)
            out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

// What the reference must say of one member.
struct Member {
    std::string heading; // "Open(PortNum)" or "ErrorCode"
    bool method = false;
    bool get = false;
    bool put = false;
};

class FuncDescription {
public:
    FuncDescription(ITypeInfo* info, UINT index) : info(info) { info->GetFuncDesc(index, &desc); }
    ~FuncDescription()
    {
        if (desc) info->ReleaseFuncDesc(desc);
    }
    FuncDescription(const FuncDescription&) = delete;
    FuncDescription& operator=(const FuncDescription&) = delete;
    const FUNCDESC* operator->() const { return desc; }
    explicit operator bool() const { return desc != nullptr; }

private:
    ITypeInfo* info;
    FUNCDESC* desc = nullptr;
};

// The members of a class's default interface, in the vtable view (so the
// IUnknown and IDispatch slots, which are inherited, are not listed).
std::map<std::string, Member> MembersOf(ITypeLib* library, const wchar_t* className)
{
    std::map<std::string, Member> members;
    // By entry name and kind: "Taxes" names a coclass and a property too.
    UniqueComRef<ITypeInfo> coclass;
    for (UINT i = 0; i < library->GetTypeInfoCount() && !coclass; ++i) {
        UniqueBstr entryName;
        TYPEKIND kind = TKIND_MAX;
        library->GetDocumentation(i, entryName.put(), nullptr, nullptr, nullptr);
        library->GetTypeInfoType(i, &kind);
        if (kind == TKIND_COCLASS && entryName.get() && className == std::wstring(entryName.get()))
            library->GetTypeInfo(i, coclass.put());
    }
    if (!coclass) {
        ADD_FAILURE() << "class not in the library";
        return members;
    }
    HREFTYPE defaultRef = 0;
    UniqueComRef<ITypeInfo> dispatch;
    UniqueComRef<ITypeInfo> vtable;
    if (coclass->GetRefTypeOfImplType(0, &defaultRef) != S_OK ||
        coclass->GetRefTypeInfo(defaultRef, dispatch.put()) != S_OK) {
        ADD_FAILURE() << "no default interface";
        return members;
    }
    HREFTYPE vtableRef = 0;
    if (dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef) != S_OK ||
        dispatch->GetRefTypeInfo(vtableRef, vtable.put()) != S_OK) {
        ADD_FAILURE() << "the default interface is not dual";
        return members;
    }
    TYPEATTR* attributes = nullptr;
    if (vtable->GetTypeAttr(&attributes) != S_OK) return members;
    const UINT count = attributes->cFuncs;
    vtable->ReleaseTypeAttr(attributes);

    for (UINT i = 0; i < count; ++i) {
        FuncDescription func(vtable.get(), i);
        if (!func) continue;
        BSTR names[16] = {};
        UINT named = 0;
        vtable->GetNames(func->memid, names, 16, &named);
        std::vector<std::string> parts;
        for (UINT n = 0; n < named; ++n) {
            parts.push_back(Narrow(names[n]));
            SysFreeString(names[n]);
        }
        if (parts.empty()) continue;
        Member& member = members[parts[0]];
        if (func->invkind == INVOKE_PROPERTYGET) {
            member.get = true;
        } else if (func->invkind == INVOKE_PROPERTYPUT || func->invkind == INVOKE_PROPERTYPUTREF) {
            member.put = true;
        } else {
            member.method = true;
        }
        if (member.method) {
            std::string heading = parts[0] + "(";
            bool first = true;
            for (SHORT p = 0; p < func->cParams; ++p) {
                const USHORT flags = func->lprgelemdescParam[p].paramdesc.wParamFlags;
                if (flags & PARAMFLAG_FRETVAL) continue;
                const std::string parameter =
                    static_cast<std::size_t>(p + 1) < parts.size() ? parts[p + 1] : "?";
                if (!first) heading += ", ";
                heading += (flags & PARAMFLAG_FOPT) ? "[" + parameter + "]" : parameter;
                first = false;
            }
            member.heading = heading + ")";
        } else {
            member.heading = parts[0];
        }
    }
    return members;
}

// The entries of one reference page: "### heading" and the text up to the
// next heading.
std::map<std::string, std::string> EntriesOf(const std::string& path)
{
    std::map<std::string, std::string> entries;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::string line;
    std::string* current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("### ", 0) == 0) {
            std::string heading = line.substr(4);
            // Backticks make the heading read as code; they are not part of it.
            std::string bare;
            for (char c : heading)
                if (c != '`') bare += c;
            EXPECT_EQ(entries.count(bare), 0u) << "two entries " << bare << " in " << path;
            current = &entries[bare];
        } else if (line.rfind("## ", 0) == 0 || line.rfind("# ", 0) == 0) {
            current = nullptr;
        } else if (current) {
            *current += line + "\n";
        }
    }
    return entries;
}

std::string AccessLine(const Member& member)
{
    if (member.method) return "**Method**";
    if (member.get && member.put) return "**Read-write property**";
    if (member.get) return "**Read-only property**";
    return "**Write-only property**";
}

class ReferenceCoverage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const std::wstring server(gServer.begin(), gServer.end());
        ASSERT_EQ(LoadTypeLibEx(server.c_str(), REGKIND_NONE, library.put()), S_OK)
            << "cannot load the type library of " << gServer;
    }
    UniqueComRef<ITypeLib> library;
};

TEST_P(ReferenceCoverage, EveryMemberHasAnEntryAndEveryEntryAMember)
{
    const std::string className = GetParam();
    const std::wstring wideName(className.begin(), className.end());
    const std::map<std::string, Member> members = MembersOf(library.get(), wideName.c_str());
    ASSERT_FALSE(members.empty());
    const std::string page = gDocs + "/" + className + ".md";
    const std::map<std::string, std::string> entries = EntriesOf(page);

    std::set<std::string> expected;
    for (const auto& [name, member] : members) {
        expected.insert(member.heading);
        const auto entry = entries.find(member.heading);
        if (entry == entries.end()) {
            ADD_FAILURE() << page << " has no entry \"### " << member.heading << "\"";
            continue;
        }
        const std::string access = AccessLine(member);
        EXPECT_NE(entry->second.find(access), std::string::npos)
            << "the entry " << member.heading << " does not say " << access;
        // What it sends and what it can fail with: every entry says both.
        EXPECT_NE(entry->second.find("Sends:"), std::string::npos)
            << "the entry " << member.heading << " does not say what it sends";
        EXPECT_NE(entry->second.find("Errors:"), std::string::npos)
            << "the entry " << member.heading << " lists no error codes";
    }
    for (const auto& [heading, text] : entries)
        EXPECT_EQ(expected.count(heading), 1u)
            << page << " has an entry \"### " << heading << "\" for no member of " << className;
}

INSTANTIATE_TEST_SUITE_P(Classes, ReferenceCoverage,
                         ::testing::Values("FiscalPrinter", "Taxes", "DayRegisters"));

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: reference_coverage_test SERVER.dll DOCS_DIR\n");
        return 2;
    }
    gServer = argv[1];
    gDocs = argv[2];
    return RUN_ALL_TESTS();
}
