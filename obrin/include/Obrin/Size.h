/*
 * Holds a pair of extents with field-by-field arithmetic and comparison; neither extent is
 * checked, so a subtraction may leave a negative one when Value is signed.
 */
#pragma once
// Obrin::Size<Value>: a width and a height. Plain (wrapping) arithmetic.

namespace Obrin {

template <class Value>
class Size {
public:
    Size() : cx(0), cy(0) {}
    Size(Value cx, Value cy) : cx(cx), cy(cy) {}

    bool operator==(const Size& s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(const Size& s) const { return !(*this == s); }
    Size operator+(const Size& s) const { return Size(cx + s.cx, cy + s.cy); }
    Size operator-(const Size& s) const { return Size(cx - s.cx, cy - s.cy); }
    Size& operator+=(const Size& s) { return *this = *this + s; }
    Size& operator-=(const Size& s) { return *this = *this - s; }
    // Replaces both extents at once, storing them exactly as given.
    void Set(Value newCx, Value newCy)
    {
        cx = newCx;
        cy = newCy;
    }

    Value cx;
    Value cy;
};

} // namespace Obrin
