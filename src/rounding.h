#pragma once
// Floor and round-half-to-even without libm: the program needs nothing else of it, and not mapping
// it saves memory at every start. They give the same whole numbers as std::floor and std::nearbyint
// in the default rounding mode (a zero may lose its sign), and pass infinities and NaN through.
namespace nu {

// From 2^52 on every double is a whole number already.
inline constexpr double WholeFrom = 4503599627370496.0;

constexpr double FloorOf(double x) {
    if (!(x < WholeFrom && x > -WholeFrom)) return x;           // whole, infinite or NaN
    double t = static_cast<double>(static_cast<long long>(x));  // toward zero
    return t > x ? t - 1 : t;
}

// The nearest whole number; a half goes to the even neighbour.
constexpr double NearestEven(double x) {
    if (!(x < WholeFrom && x > -WholeFrom)) return x;
    double f = FloorOf(x);
    double rest = x - f;  // exact: x and its floor lie within one unit
    if (rest > 0.5) return f + 1;
    if (rest < 0.5) return f;
    return FloorOf(f / 2) * 2 == f ? f : f + 1;
}

}  // namespace nu
