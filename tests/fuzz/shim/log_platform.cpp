// The exchange log's platform side in the native fuzz builds: no registry,
// no environment and no files there, so the switch reads as off and a line
// has nowhere to be written. The fuzz targets reach the log's line building
// through its trace instead.
#include "TavroLog.h"
#include "TavroLogFile.h"

namespace TavroLog {

TavroLogSettings ReadSettings()
{
    return {};
}

} // namespace TavroLog

namespace TavroLogFile {

void Append(const std::string&, std::uint32_t, const std::string&) noexcept {}

} // namespace TavroLogFile
