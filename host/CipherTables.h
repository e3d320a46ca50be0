// The published initial state of the download cipher (the hexadecimal digits of pi).
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::uint32_t, 18> kCipherInitP;
extern const std::array<std::array<std::uint32_t, 256>, 4> kCipherInitS;
