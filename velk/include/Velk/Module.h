/*
 * Ties a module to an object: it is loaded from a file or taken from the running program, then
 * serves for looking up procedures, string resources and the module's own names. Copying is
 * disabled.
 */
#pragma once
// A loaded code module, or the running program's own.
#include <Velk/Export.h>
#include <Velk/SystemObject.h>
#include <Velk/ResourceId.h>
#include <Obrin/AnsiString.h>

namespace Velk {

class VELK_API Module : public SystemObject {
public:
    // Selects the constructor that takes the running program's module.
    struct CurrentProcessModule {};

    Module(const Obrin::AnsiString& fileName, const Obrin::AnsiString& extra);
    explicit Module(CurrentProcessModule);
    virtual ~Module();

    bool Load(const Obrin::AnsiString& fileName, const Obrin::AnsiString& extra);
    void Free();
    bool IsLoaded() const;
    // The address is untyped and usable only while the module stays loaded; cast it to the
    // procedure's real signature and calling convention before calling.
    void* GetProcAddress(const Obrin::AnsiString& name) const;
    void GetModuleFileNameA(Obrin::AnsiString& out) const;
    Obrin::AnsiString GetModuleFileNameA() const;
    void GetModuleName(Obrin::AnsiString& out) const;
    Obrin::AnsiString GetModuleName() const;
    bool LoadStringA(const ResourceId& id, Obrin::AnsiString& out) const;
    Obrin::AnsiString LoadStringA(const ResourceId& id) const;

private:
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
};

} // namespace Velk
