#pragma once

#include <cstdint>

namespace quarnel::platform {

// Return code of every platform call, numbered as the original system numbered them so
// that status lines and error boxes show the codes users know. 0 is success.
using ApiRet = std::uint32_t;

inline constexpr ApiRet kNoError = 0;
inline constexpr ApiRet kErrorAccessDenied = 5;
inline constexpr ApiRet kErrorInvalidHandle = 6;
inline constexpr ApiRet kErrorNotEnoughMemory = 8;
inline constexpr ApiRet kErrorInvalidParameter = 87;
inline constexpr ApiRet kErrorInterrupt = 95;
inline constexpr ApiRet kErrorTooManySemRequests = 103;
inline constexpr ApiRet kErrorSemOwnerDied = 105;
inline constexpr ApiRet kErrorInvalidName = 123;
inline constexpr ApiRet kErrorSemNotFound = 187;
inline constexpr ApiRet kErrorDuplicateName = 285;
inline constexpr ApiRet kErrorNotOwner = 288;
inline constexpr ApiRet kErrorTooManyHandles = 290;
inline constexpr ApiRet kErrorTooManyOpens = 291;
inline constexpr ApiRet kErrorTooManyPosts = 298;
inline constexpr ApiRet kErrorAlreadyPosted = 299;
inline constexpr ApiRet kErrorAlreadyReset = 300;
inline constexpr ApiRet kErrorSemBusy = 301;
inline constexpr ApiRet kErrorTimeout = 640;

}  // namespace quarnel::platform
