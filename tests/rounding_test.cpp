/*
 * Holds FloorOf and NearestEven against std::floor and std::nearbyint, on chosen edge values and
 * then on dense and random sweeps, and RoundHalfEven against a table of expected whole numbers.
 * The comparison relies on the default floating-point rounding mode, in which nearbyint takes a
 * half to its even neighbour.
 */
#include "rounding.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "text.h"
#include "ui/waits.h"

namespace nu {
namespace {

// The library functions are the reference; the tests may use libm, the program does not.
void ExpectSameAsLibrary(double x) {
    // EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign of a zero result goes unchecked. NaN
    // equals nothing, itself included, so it is tested apart with isnan.
    EXPECT_EQ(FloorOf(x), std::floor(x)) << std::hexfloat << x;
    EXPECT_EQ(NearestEven(x), std::nearbyint(x)) << std::hexfloat << x;
}

TEST(Rounding, EdgeCasesMatchFloorAndNearbyint) {
    // From 2^52 up every double is whole. big - 0.5 is the last value with a fraction and rounds
    // up to the even big; big - 1.5 rounds down to big - 2.
    const double big = 4503599627370496.0;  // 2^52
    const double cases[] = {
        0.0,
        -0.0,
        0.5,
        -0.5,
        1.5,
        -1.5,
        2.5,
        -2.5,
        12.5,
        13.5,
        -12.5,
        -13.5,
        0.49999999999999994,
        -0.49999999999999994,
        0.5000000000000001,
        -0.5000000000000001,
        1.0,
        -1.0,
        0.1,
        -0.1,
        0.9999999999999999,
        -0.9999999999999999,
        2.4999999999999996,
        32767.5,
        32766.5,
        -32768.5,
        -32767.5,
        1e9 + 0.5,
        -1e9 - 0.5,
        big - 0.5,
        big - 1.5,
        -(big - 0.5),
        big,
        big + 1,
        -big,
        2 * big + 2,
        1e300,
        -1e300,
        DBL_MIN,
        -DBL_MIN,
        std::numeric_limits<double>::denorm_min(),
        DBL_MAX,
        -DBL_MAX,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
    };
    for (double x : cases) ExpectSameAsLibrary(x);
    EXPECT_TRUE(std::isnan(FloorOf(std::nan(""))));
    EXPECT_TRUE(std::isnan(NearestEven(std::nan(""))));
}

TEST(Rounding, HalvesAndNeighboursOverTheRecordRangeMatchTheLibrary) {
    // Every half and its nearest neighbours across the values a 16-bit record field holds.
    for (int n = -70000; n <= 70000; ++n) {
        double half = n + 0.5;
        ExpectSameAsLibrary(half);
        ExpectSameAsLibrary(std::nextafter(half, -1e9));
        ExpectSameAsLibrary(std::nextafter(half, 1e9));
        ExpectSameAsLibrary(n / 10.0);
        // One mismatch ends the sweep, or a single fault could print many thousands of failures.
        if (HasFailure()) return;
    }
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> any(-1e12, 1e12);
    for (int i = 0; i < 100000 && !HasFailure(); ++i) ExpectSameAsLibrary(any(random));
}

TEST(Rounding, RoundHalfEvenGivesTheWholeNumberTheRecordsStore) {
    const std::pair<double, long> cases[] = {
        {12.5, 12},
        {13.5, 14},
        {-12.5, -12},
        {-13.5, -14},
        {0.5, 0},
        {-0.5, 0},
        {2.4999999999999996, 2},
        {2.5000000000000004, 3},
        {32767.4, 32767},
        {-32768.5, -32768},
    };
    for (const auto& [x, want] : cases) EXPECT_EQ(RoundHalfEven(x), want) << x;
}

}  // namespace
}  // namespace nu
