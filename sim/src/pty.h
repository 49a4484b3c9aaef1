// The register's end of the serial line: a pty pair whose slave a Windows
// program opens as COMn through a symlink in the Wine prefix.
#pragma once

#include <cstdint>
#include <string>

#include "line_end.h"

namespace tavro_sim {

class Pty : public LineEnd {
public:
    Pty() = default;
    ~Pty() override;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Open(std::uint32_t baud, std::string& why);
    int Master() const { return master; }
    const std::string& SlaveName() const { return slaveName; }

    long Read(std::uint8_t* into, std::size_t size, int waitMs) override;
    bool Write(const std::uint8_t* bytes, std::size_t size) override;
    // Waits until written bytes have left for the slave side.
    void Drain() override;

    // The line speed of the pty; a Windows program's SetCommState sets the
    // same setting, so this also reads what the client chose.
    bool SetSpeed(std::uint32_t baud) override;
    std::uint32_t Speed() const override;

private:
    int master = -1;
    // Held open so the line keeps its settings and the master never sees a
    // hang-up while no client has the port open.
    int slave = -1;
    std::string slaveName;
};

// A symlink to the slave (a Wine prefix's dosdevices/comN), removed again by
// the destructor if it still points there.
class Link {
public:
    Link() = default;
    ~Link() { Remove(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Refuses to replace anything but a dangling symlink unless force is
    // set, and never replaces something that is not a symlink.
    bool Create(const std::string& path, const std::string& target, bool force, std::string& why);
    void Remove();
    const std::string& Path() const { return path; }

private:
    std::string path, target;
};

} // namespace tavro_sim
