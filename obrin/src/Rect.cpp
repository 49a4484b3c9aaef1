// The geometry templates as shipped: instantiated for long coordinates.

#include <Obrin/Export.h>
#include <Obrin/Point.h>
#include <Obrin/Rect.h>
#include <Obrin/Size.h>

namespace Obrin {

template class OBRIN_API Size<long>;
template class OBRIN_API Point<long>;
template class OBRIN_API Rect<long>;

} // namespace Obrin
