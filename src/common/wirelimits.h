#pragma once

// Limits of one request that the client and the service share: the service refuses a request
// beyond them, so the client sends larger amounts in parts of this size.
namespace WireLimits {
// Rows one "savetable" or "upload" request may carry.
inline constexpr int MaxRowsPerSave = 5000;
} // namespace WireLimits
