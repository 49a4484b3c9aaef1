#include <Velk/Object.h>

namespace Velk {

Object::~Object() {}

} // namespace Velk
