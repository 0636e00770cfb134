// Fixed-size arrays indexed from 1, as the tables and vectors of this program
// are counted. Matrices are stored by columns: element (i, j) of an R x C
// matrix sits at position (j - 1) R + i.
#pragma once
#include <cassert>

namespace bbn {

template <class T, int N>
struct Vec {
    T a[N];
    constexpr T& operator()(int i) { assert(i >= 1 && i <= N); return a[i - 1]; }
    constexpr const T& operator()(int i) const { assert(i >= 1 && i <= N); return a[i - 1]; }
    // Address of element 1, for routines that take a table by its first entry.
    constexpr T* data() { return a; }
    constexpr const T* data() const { return a; }
    static constexpr int size() { return N; }
};

template <int R, int C>
struct Mat {
    double a[R * C];
    constexpr double& operator()(int i, int j) {
        assert(i >= 1 && i <= R && j >= 1 && j <= C);
        return a[(j - 1) * R + (i - 1)];
    }
    constexpr const double& operator()(int i, int j) const {
        assert(i >= 1 && i <= R && j >= 1 && j <= C);
        return a[(j - 1) * R + (i - 1)];
    }
    constexpr double* data() { return a; }
    constexpr const double* data() const { return a; }
};

}  // namespace bbn
