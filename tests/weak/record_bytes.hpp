// Byte-level helpers for the records of the tests: equality to the last
// bit, and garbage in every byte so that a field left unwritten shows.
#pragma once
#include <cstring>

namespace bbn::testing {

template <class T>
bool same_bytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class T>
void fill_garbage(T& t, unsigned char byte) {
    std::memset(static_cast<void*>(&t), byte, sizeof t);
}

}  // namespace bbn::testing
