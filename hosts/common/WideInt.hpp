#pragma once
// Exact products of clock counts overflow 64 bits long before a run ends; GCC and Clang give a
// 128-bit integer for the intermediate results (an extension, hence the marker).
namespace common {
__extension__ typedef unsigned __int128 WideUnsigned;
}
